// SPDX-License-Identifier: MIT
// The tray icon as a StatusNotifierItem of our own, with its menu over
// com.canonical.dbusmenu, as KStatusNotifierItem does it: it registers with the
// panel's watcher whenever one is there, at start, when one comes up later (the
// login race) and when a panel restarts. The D-Bus side of both objects is
// generated from dbus/*.xml.
#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "dbus_types.h"
#include "texts.h"

class QAction;
class QMenu;
class OrgKdeStatusNotifierWatcherInterface;

// The menu at /MenuBar: the entries of a QMenu, made with it, each with an id of
// its own for good (1, 2, ... in order). What changes in them reaches the hosts
// as one ItemsPropertiesUpdated an event loop's turn, with only the properties
// that changed; the layout, and so its revision, stays as it is.
class DBusMenu : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    DBusMenu(QMenu* menu, QObject* parent);
    uint Version() const { return 3; }
    QString TextDirection() const { return "ltr"; }
    QString Status() const { return "normal"; }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MENU_LAYOUT& layout);
    QList<MENU_ITEM_PROPERTIES> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<MENU_EVENT>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const QList<MENU_ITEM_PROPERTIES>& updatedProps,
                                const QList<MENU_ITEM_PROPERTY_NAMES>& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    void Add(QAction* action);
    void Changed(QAction* action);
    void SendChanges();
    QVariantMap Properties(int id) const;
    QAction* Entry(int id) const;
    QMenu* menu;
    QHash<QAction*, int> ids;
    QHash<int, QVariantMap> published;  // each entry's properties as the hosts were last told
    QSet<int> changed;                  // the entries to tell of at the next turn
    int lastId = 0;
    static constexpr uint revision = 1;
};

// A host's way of passing the wheel, once the bus has told who it is.
struct WHEEL_HOST
{
    bool known = false;
    bool angleDelta = false;  // Qt's angle delta: 120 a notch, positive away from the person
    QList<int> waiting;       // deltas passed before the host was known, a few
    bool gone = false;        // it left the bus before it was known
};

// The item at /StatusNotifierItem. It counts as registered once a watcher has
// taken it, and no longer once that watcher has gone; as registering while a
// watcher has yet to answer; and as known once the bus has said whether a
// watcher runs.
class StatusNotifierItem : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(QList<ICON_PIXMAP> IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(QList<ICON_PIXMAP> OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(QList<ICON_PIXMAP> AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(ITEM_TOOLTIP ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    StatusNotifierItem(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent);
    bool IsRegistered() const { return registered; }
    bool IsRegistering() const { return registering; }
    bool IsKnown() const { return known; }
    // Whether a watcher runs, once known.
    bool WatcherRuns() const { return watcher != nullptr; }
    void SetToolTip(const QString& text);
    // owner: the notification server's unique name on the bus; markup: whether
    // it reads the body as markup, where text is then escaped.
    void ShowMessage(const QString& owner, bool markup, const QString& title, const QString& text);

    QString Category() const { return "ApplicationStatus"; }
    QString Id() const { return TEXT_APP_ID; }
    QString Title() const { return TEXT_APP_TITLE; }
    QString Status() const { return "Active"; }
    int WindowId() const { return 0; }
    QString IconName() const { return iconName; }
    QList<ICON_PIXMAP> IconPixmap() const { return iconPixmaps; }
    QString Empty() const { return QString(); }
    QList<ICON_PIXMAP> NoPixmaps() const { return {}; }
    ITEM_TOOLTIP ToolTip() const { return ITEM_TOOLTIP{QString(), {}, toolTip, QString()}; }
    bool ItemIsMenu() const { return false; }  // a left click shows the window
    QDBusObjectPath Menu() const { return QDBusObjectPath("/MenuBar"); }

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    // The host's token for the Activate that follows: on Wayland the window may then take the focus.
    void ProvideXdgActivationToken(const QString& token);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    // A watcher took the item, refused it, or went away: the XEmbed icon is removed while a watcher holds the item.
    void RegistrationChanged();
    // A left click.
    void Activated();
    // The wheel over the icon, in Qt's angle delta: 120 a notch, positive up (brighter).
    void Scrolled(int angle);

private:
    void Register(const QString& owner);
    void Wheel(const WHEEL_HOST& host, int delta);
    void Forget(const QString& caller);

    QMenu* menu;
    QString iconName;
    QList<ICON_PIXMAP> iconPixmaps;
    QString toolTip;
    QString service;
    QHash<QString, WHEEL_HOST> hosts;  // by the caller's unique name, while it is on the bus
    QDBusServiceWatcher* hostsLeaving;
    OrgKdeStatusNotifierWatcherInterface* watcher = nullptr;  // at the watcher's unique name, while one runs
    bool known = false;
    bool registered = false;
    bool registering = false;
};

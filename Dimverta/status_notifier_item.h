// The tray icon as a StatusNotifierItem of our own, with its menu over
// com.canonical.dbusmenu. Qt chooses once, at start, between a StatusNotifierItem
// and an XEmbed icon: when a panel's watcher comes up later (the login race, a
// restarted panel, Wayland with no XEmbed at all), this item is what it sees.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Puts a tray icon and its menu on the session bus through two adaptors, which both hold a pointer
// to a StatusNotifierItem. ItemAdaptor answers a panel's property reads from the item's public
// fields, and its signals tell the panel when to read again. MenuAdaptor serves the menu by
// integer ids, since a QAction cannot cross the bus. The structures are the records these
// interfaces exchange: each needs stream operators and a registered meta type before the first
// call.
class QMenu;
class ItemAdaptor;

struct ICON_PIXMAP
{
    // Four bytes a pixel, so argb holds width * height * 4 bytes: a 22 x 22 icon takes 1936.
    int width;
    int height;
    QByteArray argb;  // ARGB32, in network byte order
};

// The fields stand in wire order, (sa(iiay)ss).
struct ITEM_TOOLTIP
{
    QString iconName;
    QList<ICON_PIXMAP> pixmaps;
    QString title;
    QString text;
};

// A D-Bus signature cannot contain itself, so each child travels inside a variant.
struct MENU_LAYOUT
{
    int id;
    QVariantMap properties;
    QList<QDBusVariant> children;  // each a MENU_LAYOUT
};

struct MENU_ITEM_PROPERTIES
{
    int id;
    QVariantMap properties;
};

// The same four values that Event takes as separate arguments, so that EventGroup can carry
// several events in one call.
struct MENU_EVENT
{
    int id;
    QString eventId;
    QDBusVariant data;
    uint timestamp;
};

// QVariant must know a type before a property or an argument can carry it. The macros need
// complete types, so they stay below the structures.
Q_DECLARE_METATYPE(ICON_PIXMAP)
Q_DECLARE_METATYPE(ITEM_TOOLTIP)
Q_DECLARE_METATYPE(MENU_LAYOUT)
Q_DECLARE_METATYPE(MENU_ITEM_PROPERTIES)
Q_DECLARE_METATYPE(MENU_EVENT)

// Whether a watcher with a host runs: Qt's own test for its choice.
bool StatusNotifierHostRunning();

class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    StatusNotifierItem(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent);
    bool IsRegistered() const { return registered; }
    void SetToolTip(const QString& text);
    void ShowMessage(const QString& title, const QString& text);

    // ItemAdaptor's getters read the icon fields at each call, so a new value needs no copying
    // into the adaptor.
    QMenu* menu;
    QString iconName;
    QList<ICON_PIXMAP> iconPixmaps;
    QString toolTip;

Q_SIGNALS:
    // The watcher took the item, or went away: the XEmbed icon stands aside meanwhile.
    void RegisteredChanged(bool registered);

private Q_SLOTS:
    // An empty newOwner means that the name was given up, an empty oldOwner that it has just
    // appeared; with both filled it passed from one connection to another.
    void OnWatcherOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void OnHostRegistered();

private:
    void Register();

    ItemAdaptor* itemAdaptor;
    QString service;
    bool registered = false;
};

// The class info sets the interface name that callers use; without it Qt would derive one from the
// class name.
class ItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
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
    // Qt requires an adaptor to be a child of the object it is exported with, so it is deleted
    // with object. The item is passed separately and need not be that object.
    ItemAdaptor(QObject* object, StatusNotifierItem* item);
    QString Category() const { return "ApplicationStatus"; }
    QString Id() const { return "dimverta"; }
    QString Title() const { return "Dimverta"; }
    QString Status() const { return "Active"; }
    int WindowId() const { return 0; }
    QString IconName() const { return item->iconName; }
    QList<ICON_PIXMAP> IconPixmap() const { return item->iconPixmaps; }
    QString Empty() const { return QString(); }
    QList<ICON_PIXMAP> NoPixmaps() const { return {}; }
    ITEM_TOOLTIP ToolTip() const;
    bool ItemIsMenu() const { return false; }  // a left click does nothing, as on Windows
    // The panel looks for the menu at this path, so the object carrying MenuAdaptor must be
    // registered at the same one.
    QDBusObjectPath Menu() const { return QDBusObjectPath("/MenuBar"); }

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    // The first three carry no value: the panel reads the property again after the signal.
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* item;
};

class MenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    MenuAdaptor(QObject* object, StatusNotifierItem* item);
    uint Version() const { return 3; }
    QString TextDirection() const { return "ltr"; }
    QString Status() const { return "normal"; }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    // Qt sends the return value as the first output and a non-const reference as the next, so the
    // caller gets the revision, then the layout.
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, MENU_LAYOUT& layout);
    QList<MENU_ITEM_PROPERTIES> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<MENU_EVENT>& events);
    bool AboutToShow(int id);
    // Two lists of the same type go back, the returned one first and idErrors second: swapped,
    // they would still fit the signature.
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // Neither public nor a slot, so it is not callable over the bus.
    QVariantMap Properties(int id) const;
    StatusNotifierItem* item;
};

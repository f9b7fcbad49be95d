// SPDX-License-Identifier: MIT
#include "status_notifier_item.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QtEndian>

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "bus_names.h"
#include "dbusmenu_adaptor.h"
#include "notifications_interface.h"
#include "status_notifier_item_adaptor.h"
#include "status_notifier_watcher_interface.h"

namespace {

const char watcherService[] = "org.kde.StatusNotifierWatcher";
// Qt's angle delta of one notch of a mouse wheel.
const int wheelNotch = 120;
// Ten notches take the screens from one end to the other: more at once is no person's.
const int wheelNotchesMost = 10;
// The deltas kept of a caller while the bus tells who it is: a few notches' worth.
const int wheelWaitingMost = 32;
const char watcherPath[] = "/StatusNotifierWatcher";

QList<ICON_PIXMAP> IconPixmaps(const QIcon& icon)
{
    QList<ICON_PIXMAP> pixmaps;
    for (int size : {16, 22, 32, 48}) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QByteArray argb(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        auto pixels = reinterpret_cast<quint32*>(argb.data());
        for (qsizetype i = 0; i < argb.size() / 4; i++)
            pixels[i] = qToBigEndian(pixels[i]);
        pixmaps.append(ICON_PIXMAP{image.width(), image.height(), argb});
    }
    return pixmaps;
}

// A call to the bus itself, not waited for.
void AskBus(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
    call.setArguments(arguments);
    QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace

DBusMenu::DBusMenu(QMenu* menu, QObject* parent) : QObject(parent), menu(menu)
{
    new DbusmenuAdaptor(this);
    for (QAction* action : menu->actions())
        Add(action);
}

void DBusMenu::Add(QAction* action)
{
    int id = ++lastId;
    ids.insert(action, id);
    published.insert(id, Properties(id));
    connect(action, &QAction::changed, this, [this, action] { Changed(action); });
}

// A group's exclusive mark moves two entries at once: both go in one signal.
void DBusMenu::Changed(QAction* action)
{
    if (changed.isEmpty())
        QMetaObject::invokeMethod(this, &DBusMenu::SendChanges, Qt::QueuedConnection);
    changed.insert(ids.value(action));
}

void DBusMenu::SendChanges()
{
    QList<MENU_ITEM_PROPERTIES> updated;
    QList<MENU_ITEM_PROPERTY_NAMES> removed;
    QList<int> entries(changed.begin(), changed.end());
    std::sort(entries.begin(), entries.end());
    changed.clear();
    for (int id : entries) {
        QVariantMap now = Properties(id), before = published.value(id), different;
        QStringList gone;
        for (auto property = now.cbegin(); property != now.cend(); ++property)
            if (before.value(property.key()) != property.value())
                different.insert(property.key(), property.value());
        for (auto property = before.cbegin(); property != before.cend(); ++property)
            if (!now.contains(property.key()))
                gone.append(property.key());
        published.insert(id, now);
        if (!different.isEmpty())
            updated.append(MENU_ITEM_PROPERTIES{id, different});
        if (!gone.isEmpty())
            removed.append(MENU_ITEM_PROPERTY_NAMES{id, gone});
    }
    if (!updated.isEmpty() || !removed.isEmpty())
        emit ItemsPropertiesUpdated(updated, removed);
}

// The root is 0.
QVariantMap DBusMenu::Properties(int id) const
{
    if (id == 0)
        return {{"children-display", "submenu"}};
    QAction* action = Entry(id);
    if (!action)
        return {};
    if (action->isSeparator())
        return {{"type", "separator"}, {"visible", action->isVisible()}};
    QVariantMap properties{
        {"label", action->text()}, {"enabled", action->isEnabled()}, {"visible", action->isVisible()}};
    if (action->isCheckable()) {
        QActionGroup* group = action->actionGroup();
        properties.insert("toggle-type", group && group->isExclusive() ? "radio" : "checkmark");
        properties.insert("toggle-state", action->isChecked() ? 1 : 0);
    }
    return properties;
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList&, MENU_LAYOUT& layout)
{
    layout = MENU_LAYOUT{parentId, Properties(parentId), {}};
    if (parentId == 0 && recursionDepth != 0) {
        for (QAction* action : menu->actions()) {
            int id = ids.value(action);
            layout.children.append(QDBusVariant(QVariant::fromValue(MENU_LAYOUT{id, Properties(id), {}})));
        }
    }
    return revision;
}

QList<MENU_ITEM_PROPERTIES> DBusMenu::GetGroupProperties(const QList<int>& ids, const QStringList&)
{
    QList<MENU_ITEM_PROPERTIES> result;
    for (int id : ids)
        result.append(MENU_ITEM_PROPERTIES{id, Properties(id)});
    return result;
}

// An id or a property that is not there is an error, as libdbusmenu answers it:
// an empty variant cannot be sent, and the caller would wait out its timeout.
QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    QVariantMap properties = Properties(id);
    if (!properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, properties.isEmpty()
                                                    ? QString("No menu entry %1").arg(id)
                                                    : QString("Menu entry %1 has no property %2").arg(id).arg(name));
        return QDBusVariant(QString());
    }
    return QDBusVariant(properties.value(name));
}

QAction* DBusMenu::Entry(int id) const
{
    return id > 0 ? ids.key(id) : nullptr;
}

// The choice's work starts once the host has its answer.
void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    QAction* entry = Entry(id);
    if (entry && eventId == "clicked")
        QMetaObject::invokeMethod(entry, &QAction::trigger, Qt::QueuedConnection);
}

// The same events, and the ids that name no entry.
QList<int> DBusMenu::EventGroup(const QList<MENU_EVENT>& events)
{
    QList<int> idErrors;
    for (const MENU_EVENT& event : events) {
        if (!Entry(event.id))
            idErrors.append(event.id);
        else
            Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return idErrors;
}

bool DBusMenu::AboutToShow(int)
{
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>&, QList<int>& idErrors)
{
    idErrors.clear();
    return {};
}

StatusNotifierItem::StatusNotifierItem(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), menu(menu), toolTip(toolTip)
{
    RegisterDBusTypes();
    iconName = QIcon::hasThemeIcon(icon.name()) ? icon.name() : QString();
    iconPixmaps = IconPixmaps(icon);
    new StatusNotifierItemAdaptor(this);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // A host that scrolled is forgotten as it leaves the bus: any program may call Scroll.
    hostsLeaving = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(hostsLeaving, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        auto host = hosts.find(name);
        if (host != hosts.end() && !host->known) {
            host->gone = true;  // its notches still count, once the bus has said who it was
            return;
        }
        Forget(name);
    });
    // Named apart from the item Qt's own icon makes (-PID-1) where it takes a watcher
    // that came up a moment before it: the two never share a name.
    service = QString("org.kde.StatusNotifierItem-%1-dimverta").arg(getpid());
    // Each interface on an object of its own, at its own path.
    bus.registerObject("/StatusNotifierItem", this, QDBusConnection::ExportAdaptors);
    bus.registerObject(Menu().path(), new DBusMenu(menu, this), QDBusConnection::ExportAdaptors);

    // A watcher that comes, or comes back: the item registers with it; one that
    // goes: the XEmbed icon may dock again. Learnt without waiting, as is the rest.
    WatchBusName(watcherService, this, [this](const QString& owner) {
        bool first = !known;
        known = true;
        if (!owner.isEmpty()) {
            Register(owner);
            return;
        }
        if (watcher)
            watcher->deleteLater();
        watcher = nullptr;
        if (registered || registering) {
            AskBus("ReleaseName", {service});
            registering = false;
            registered = false;
            emit RegistrationChanged();
        } else if (first) {
            emit RegistrationChanged();
        }
    });
}

// Registered only once the watcher has answered without error: until then the
// XEmbed icon, or the window's choices, stay. The watcher is asked at its owner's
// unique name, which it keeps for as long as it runs.
void StatusNotifierItem::Register(const QString& owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!watcher || watcher->service() != owner) {
        if (watcher)
            watcher->deleteLater();
        watcher = new OrgKdeStatusNotifierWatcherInterface(owner, watcherPath, bus, this);
        // A watcher without a host at start, whose panel shows up later.
        connect(watcher, &OrgKdeStatusNotifierWatcherInterface::StatusNotifierHostRegistered, this, [this] {
            if (!registered && !registering)
                Register(watcher->service());
        });
    }
    // Owned before the watcher hears of it: the bus takes one connection's messages in order.
    AskBus("RequestName", {service, 0u});
    registering = true;
    emit RegistrationChanged();
    auto call = new QDBusPendingCallWatcher(watcher->RegisterStatusNotifierItem(service), watcher);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        registering = false;
        registered = !call->isError();
        emit RegistrationChanged();
    });
}

void StatusNotifierItem::SetToolTip(const QString& text)
{
    toolTip = text;
    emit NewToolTip();
}

// What a StatusNotifierItem host shows as the icon's balloon: a desktop
// notification, from the server that owner names.
void StatusNotifierItem::ShowMessage(const QString& owner, bool markup, const QString& title, const QString& text)
{
    OrgFreedesktopNotificationsInterface notifications(owner, "/org/freedesktop/Notifications",
                                                       QDBusConnection::sessionBus());
    // The desktop entry lets the server name the program and group its messages.
    notifications.Notify(TEXT_APP_TITLE, 0, iconName, title, markup ? text.toHtmlEscaped() : text, {},
                         {{"desktop-entry", TEXT_APP_ID}}, -1);
}

void StatusNotifierItem::Activate(int, int)
{
    emit Activated();
}

// Qt's Wayland plugin takes the token from XDG_ACTIVATION_TOKEN when the window
// next asks to be activated, and then clears it.
void StatusNotifierItem::ProvideXdgActivationToken(const QString& token)
{
    if (!token.isEmpty() && QGuiApplication::platformName() == "wayland")
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void StatusNotifierItem::SecondaryActivate(int, int)
{}

// A host that leaves the menu to the item.
void StatusNotifierItem::ContextMenu(int x, int y)
{
    menu->popup(QPoint(x, y));
}

// Hosts pass the wheel two ways: Plasma passes Qt's angle delta (120 a notch,
// positive away from the person, less at a time from a touchpad); xfce4-panel,
// waybar, swaybar and GNOME's AppIndicator extension pass 1 a notch, -1 up.
// Which way is known by the caller: the process behind its name on the bus.
// Any program may call it, with any delta, as often as it likes: a delta counts
// for ten notches at most (the whole range), and a caller that has not been
// recognised yet has a few deltas kept.
void StatusNotifierItem::Scroll(int delta, const QString& orientation)
{
    if (orientation.compare("vertical", Qt::CaseInsensitive) != 0 || delta == 0)
        return;
    delta = std::clamp(delta, -wheelNotch * wheelNotchesMost, wheelNotch * wheelNotchesMost);
    QString caller = message().service();
    WHEEL_HOST& host = hosts[caller];
    if (host.known) {
        Wheel(host, delta);
        return;
    }
    if (host.waiting.size() < wheelWaitingMost)
        host.waiting.append(delta);
    if (host.waiting.size() > 1)
        return;  // asked already
    // Watched before it is asked for: a caller gone by then gets an error, one that goes later is seen to.
    hostsLeaving->addWatchedService(caller);
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    ask << caller;
    auto answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, caller](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<uint> pid = *call;
        QFile comm(QString("/proc/%1/comm").arg(pid.isValid() ? pid.value() : 0));
        QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readLine().trimmed() : QByteArray();
        auto host = hosts.find(caller);
        if (host == hosts.end())
            return;
        host->known = true;
        host->angleDelta = name == "plasmashell";
        for (int delta : std::exchange(host->waiting, {}))
            Wheel(*host, delta);
        // A caller the bus no longer knows has left, or is leaving.
        if (host->gone || !pid.isValid())
            Forget(caller);
    });
}

void StatusNotifierItem::Forget(const QString& caller)
{
    hosts.remove(caller);
    hostsLeaving->removeWatchedService(caller);
}

// A notch or more at once is an angle delta, whoever passes it; the others' notches become one.
void StatusNotifierItem::Wheel(const WHEEL_HOST& host, int delta)
{
    emit Scrolled(host.angleDelta || delta >= wheelNotch || delta <= -wheelNotch ? delta : -delta * wheelNotch);
}

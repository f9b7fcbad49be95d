/*
 * Shows the program's icon and menu in the desktop's tray over the session bus. The constructor
 * registers the D-Bus types and exports two objects, one for the icon and one for the menu, whose
 * adaptors answer a host's calls from the QMenu and the state StatusNotifierItem holds. Register
 * then makes the item known to the watcher, and is run again when the watcher's name gets a new
 * owner. The registered flag keeps RegisteredChanged to real changes. Menu clicks come back as
 * entry numbers and are queued as triggers of the matching QAction.
 */
#include "status_notifier_item.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QMenu>
#include <QtEndian>

#include <unistd.h>

namespace {

// Used both as the watcher's bus name and as the interface its calls and signal belong to.
const char watcherService[] = "org.kde.StatusNotifierWatcher";
const char watcherPath[] = "/StatusNotifierWatcher";
const char itemPath[] = "/StatusNotifierItem";
const char menuPath[] = "/MenuBar";

// The icon drawn at four sizes, as ARGB pixels in network byte order. A pixel 0xFF102030 lies in a
// little-endian memory as 30 20 10 FF and must go out as FF 10 20 30; on a big-endian machine the
// swap changes nothing.
QList<ICON_PIXMAP> IconPixmaps(const QIcon& icon)
{
    QList<ICON_PIXMAP> pixmaps;
    for (int size : {16, 22, 32, 48}) {
        // Four bytes to a pixel leave no padding at a row's end, so the image's bytes are exactly
        // its pixels: 16 by 16 gives 1024 bytes, 256 turns of the loop below.
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QByteArray argb(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        auto pixels = reinterpret_cast<quint32*>(argb.data());
        for (qsizetype i = 0; i < argb.size() / 4; i++)
            pixels[i] = qToBigEndian(pixels[i]);
        // The image's own size, not the one asked for: QIcon may give a smaller pixmap, or a
        // larger one on a high-density screen.
        pixmaps.append(ICON_PIXMAP{image.width(), image.height(), argb});
    }
    return pixmaps;
}

}  // namespace

bool StatusNotifierHostRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked first, so that the blocking call below is made only where a watcher has the name.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcherService, watcherPath, "org.freedesktop.DBus.Properties", "Get");
    get << QString(watcherService) << QString("IsStatusNotifierHostRegistered");
    QDBusMessage reply = bus.call(get);
    // An error or a timeout is no ReplyMessage and counts as no host. Properties.Get wraps the
    // value in a variant, which is taken off before the bool is read.
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// The order of the fields is the order on the wire, so each pair of operators here must write and
// read the same fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const ICON_PIXMAP& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ICON_PIXMAP& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ITEM_TOOLTIP& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ITEM_TOOLTIP& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MENU_LAYOUT& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties << layout.children;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_LAYOUT& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties >> layout.children;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MENU_ITEM_PROPERTIES& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_ITEM_PROPERTIES& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MENU_EVENT& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MENU_EVENT& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), menu(menu), toolTip(toolTip)
{
    // QtDBus can only carry types it has been told of, and a list is a type of its own beside its
    // element. Done before the objects are exported, so that no call meets an unknown type.
    qDBusRegisterMetaType<ICON_PIXMAP>();
    qDBusRegisterMetaType<QList<ICON_PIXMAP>>();
    qDBusRegisterMetaType<ITEM_TOOLTIP>();
    qDBusRegisterMetaType<MENU_LAYOUT>();
    qDBusRegisterMetaType<MENU_ITEM_PROPERTIES>();
    qDBusRegisterMetaType<QList<MENU_ITEM_PROPERTIES>>();
    qDBusRegisterMetaType<MENU_EVENT>();
    qDBusRegisterMetaType<QList<MENU_EVENT>>();
    // Left empty where the icon theme lacks the name, so that a host is not sent looking for it
    // and has the pixmaps to draw.
    iconName = QIcon::hasThemeIcon(icon.name()) ? icon.name() : QString();
    iconPixmaps = IconPixmaps(icon);

    QDBusConnection bus = QDBusConnection::sessionBus();
    // The process id keeps the names of two programs apart: process 4242 takes
    // org.kde.StatusNotifierItem-4242-1.
    service = QString("org.kde.StatusNotifierItem-%1-1").arg(getpid());
    // Each interface on an object of its own, at its own path.
    auto itemObject = new QObject(this);
    // Kept, as SetToolTip sends its signal through it. Both adaptors belong to their objects, and
    // those to this item, so they end with it.
    itemAdaptor = new ItemAdaptor(itemObject, this);
    auto menuObject = new QObject(this);
    new MenuAdaptor(menuObject, this);
    bus.registerObject(itemPath, itemObject, QDBusConnection::ExportAdaptors);
    bus.registerObject(menuPath, menuObject, QDBusConnection::ExportAdaptors);

    // A watcher that comes, or comes back: the item registers with it; one that
    // goes: the XEmbed icon may dock again.
    auto watcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // Tells only of changes: a watcher that already runs does not bring about a Register by this
    // connection.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierItem::OnWatcherOwnerChanged);
    // A watcher without a host at start, whose panel shows up later.
    bus.connect(watcherService, watcherPath, watcherService, "StatusNotifierHostRegistered", this,
                SLOT(OnHostRegistered()));
}

// Takes the name before telling the watcher of it. The answer is not waited for, so registered
// means that the request was sent, not that it was accepted.
void StatusNotifierItem::Register()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.registerService(service);
    QDBusMessage call =
        QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService, "RegisterStatusNotifierItem");
    call << service;
    bus.asyncCall(call);
    if (!registered) {
        registered = true;
        emit RegisteredChanged(true);
    }
}

void StatusNotifierItem::OnWatcherOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    // Also the case where the name passes straight from one owner to another: the new watcher is
    // told, but no change is signalled.
    if (!newOwner.isEmpty()) {
        Register();
    } else if (registered) {
        QDBusConnection::sessionBus().unregisterService(service);
        registered = false;
        emit RegisteredChanged(false);
    }
}

void StatusNotifierItem::OnHostRegistered()
{
    if (!registered)
        Register();
}

void StatusNotifierItem::SetToolTip(const QString& text)
{
    // Stored first: the signal carries no text, and a host that hears it reads the ToolTip
    // property again.
    toolTip = text;
    emit itemAdaptor->NewToolTip();
}

// What a StatusNotifierItem host shows as the icon's balloon: a desktop notification.
void StatusNotifierItem::ShowMessage(const QString& title, const QString& text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    // In the order Notify takes them; 0 replaces no earlier notification, and -1 leaves the time
    // it stays to the server.
    call << QString("Dimverta") << uint(0) << iconName << title << text << QStringList() << QVariantMap() << -1;
    QDBusConnection::sessionBus().asyncCall(call);
}

ItemAdaptor::ItemAdaptor(QObject* object, StatusNotifierItem* item) : QDBusAbstractAdaptor(object), item(item)
{}

ITEM_TOOLTIP ItemAdaptor::ToolTip() const
{
    return ITEM_TOOLTIP{QString(), {}, item->toolTip, QString()};
}

void ItemAdaptor::Activate(int, int)
{}

void ItemAdaptor::SecondaryActivate(int, int)
{}

// A host that leaves the menu to the item.
void ItemAdaptor::ContextMenu(int x, int y)
{
    item->menu->popup(QPoint(x, y));
}

void ItemAdaptor::Scroll(int, const QString&)
{}

MenuAdaptor::MenuAdaptor(QObject* object, StatusNotifierItem* item) : QDBusAbstractAdaptor(object), item(item)
{}

// The root is 0; the menu's entries are 1, 2, ... in order. The menu never
// changes, so its revision stays 1.
QVariantMap MenuAdaptor::Properties(int id) const
{
    QList<QAction*> actions = item->menu->actions();
    if (id == 0)
        return {{"children-display", "submenu"}};
    if (id < 1 || id > actions.size())
        return {};
    // Separators count too: for an entry, a separator and an entry the ids are 1, 2 and 3, at
    // indexes 0, 1 and 2.
    QAction* action = actions[id - 1];
    if (action->isSeparator())
        return {{"type", "separator"}};
    return {{"label", action->text()}, {"enabled", action->isEnabled()}, {"visible", action->isVisible()}};
}

uint MenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList&, MENU_LAYOUT& layout)
{
    layout = MENU_LAYOUT{parentId, Properties(parentId), {}};
    // Depth 0 asks for the root alone; any other, -1 for no limit included, gets the one level of
    // entries there is. Children travel as variants, so that the layout's type need not contain
    // itself on the wire.
    if (parentId == 0 && recursionDepth != 0) {
        for (int id = 1; id <= item->menu->actions().size(); id++)
            layout.children.append(QDBusVariant(QVariant::fromValue(MENU_LAYOUT{id, Properties(id), {}})));
    }
    return 1;
}

QList<MENU_ITEM_PROPERTIES> MenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList&)
{
    QList<MENU_ITEM_PROPERTIES> result;
    // An id outside the menu still gets its place in the answer, with no properties.
    for (int id : ids)
        result.append(MENU_ITEM_PROPERTIES{id, Properties(id)});
    return result;
}

QDBusVariant MenuAdaptor::GetProperty(int id, const QString& name)
{
    return QDBusVariant(Properties(id).value(name));
}

// The choice's work starts once the host has its answer.
void MenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    QList<QAction*> actions = item->menu->actions();
    // Other events, such as hovering, and a click on the root are passed over.
    if (eventId == "clicked" && id >= 1 && id <= actions.size())
        QMetaObject::invokeMethod(actions[id - 1], &QAction::trigger, Qt::QueuedConnection);
}

QList<int> MenuAdaptor::EventGroup(const QList<MENU_EVENT>& events)
{
    QList<int> idErrors;
    for (const MENU_EVENT& event : events) {
        // Id 0, the root, is valid though Event does nothing for it: with three entries 0 to 3
        // pass, and -1 or 4 is returned as an error.
        if (event.id < 0 || event.id > item->menu->actions().size())
            idErrors.append(event.id);
        else
            Event(event.id, event.eventId, event.data, event.timestamp);
    }
    return idErrors;
}

bool MenuAdaptor::AboutToShow(int)
{
    // No update is needed: the host may show the layout it already has.
    return false;
}

QList<int> MenuAdaptor::AboutToShowGroup(const QList<int>&, QList<int>& idErrors)
{
    idErrors.clear();
    return {};
}

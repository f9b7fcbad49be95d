// SPDX-License-Identifier: MIT
#include "tray.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QWidget>

#include "status_notifier_item.h"

namespace {

const char notificationService[] = "org.freedesktop.Notifications";

}  // namespace

Tray::Tray(QMenu* menu, const QIcon& trayIcon, const QString& toolTip, QObject* parent) : QObject(parent)
{
    // Qt's test, made before Qt makes its own choice with it.
    qtTookWatcher = StatusNotifierHostRunning();
    icon = new QSystemTrayIcon(trayIcon, this);
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit Activated();
    });
    icon->setToolTip(toolTip);
    icon->setContextMenu(menu);
    icon->show();
    if (!qtTookWatcher && QDBusConnection::sessionBus().isConnected()) {
        item = new StatusNotifierItem(menu, trayIcon, toolTip, this);
        connect(item, &StatusNotifierItem::Activated, this, &Tray::Activated);
        connect(item, &StatusNotifierItem::RegisteredChanged, this, [this](bool registered) {
            icon->setVisible(!registered);
            Update();
        });
    }
    // Qt docks its XEmbed icon in a tray that appears, and takes it away with a
    // tray that goes, by showing and hiding a window of its own.
    qApp->installEventFilter(this);
    shown = IconShows();
}

bool Tray::IconShows() const
{
    return (item && item->IsRegistered()) || QSystemTrayIcon::isSystemTrayAvailable();
}

bool Tray::eventFilter(QObject* object, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
        QMetaObject::invokeMethod(this, &Tray::Update, Qt::QueuedConnection);  // once Qt has handled it
    return false;
}

void Tray::Update()
{
    if (IconShows() == shown)
        return;
    shown = !shown;
    emit ShownChanged(shown);
}

void Tray::SetToolTip(const QString& text)
{
    icon->setToolTip(text);
    if (item)
        item->SetToolTip(text);
}

bool Tray::ShowMessage(const QString& title, const QString& text)
{
    // A StatusNotifierItem's message is a desktop notification (Qt's item too,
    // where it took the watcher); XEmbed's a balloon of Qt's own.
    QDBusConnectionInterface* session = QDBusConnection::sessionBus().interface();
    bool notifications = session && session->isServiceRegistered(notificationService);
    if (item && item->IsRegistered() && notifications)
        item->ShowMessage(title, text);
    else if (icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && (!qtTookWatcher || notifications))
        icon->showMessage(title, text, QSystemTrayIcon::Warning);
    else
        return false;
    return true;
}

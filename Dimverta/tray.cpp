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
const char watcherService[] = "org.kde.StatusNotifierWatcher";

bool ServiceRuns(const char* service)
{
    QDBusConnectionInterface* session = QDBusConnection::sessionBus().interface();
    return session && session->isServiceRegistered(service);
}

}  // namespace

Tray::Tray(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), menu(menu), icon(icon), toolTip(toolTip)
{
    if (QDBusConnection::sessionBus().isConnected()) {
        item = new StatusNotifierItem(menu, icon, toolTip, this);
        connect(item, &StatusNotifierItem::Activated, this, &Tray::Activated);
        connect(item, &StatusNotifierItem::RegistrationChanged, this, &Tray::Update);
    }
    Update();
}

// The XEmbed icon while no watcher has the item (one that is being asked counts
// as having it). Qt chooses once, at its first icon, between an item of its own
// and XEmbed: made while no watcher runs, its icons are XEmbed ones for good;
// made while one does, Qt's item would stand beside ours. Qt tells of an XEmbed
// tray that comes or goes only by showing or hiding its icon's window, which the
// filter sees while that icon exists.
void Tray::Update()
{
    bool itemShows = item && (item->IsRegistered() || item->IsRegistering());
    if (itemShows && xembedIcon) {
        qApp->removeEventFilter(this);
        delete xembedIcon;
        xembedIcon = nullptr;
    } else if (!itemShows && !xembedIcon && (qtChoseXEmbed || !ServiceRuns(watcherService))) {
        qtChoseXEmbed = true;
        xembedIcon = new QSystemTrayIcon(icon, this);
        xembedIcon->setToolTip(toolTip);
        xembedIcon->setContextMenu(menu);
        connect(xembedIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit Activated();
        });
        xembedIcon->show();
        qApp->installEventFilter(this);
    }
    bool now = itemShows || (xembedIcon && QSystemTrayIcon::isSystemTrayAvailable());
    if (now != shown) {
        shown = now;
        emit ShownChanged(shown);
    }
}

bool Tray::eventFilter(QObject* object, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType() &&
        static_cast<QWidget*>(object)->isWindow())
        QMetaObject::invokeMethod(this, &Tray::Update, Qt::QueuedConnection);  // once Qt has handled it
    return false;
}

void Tray::SetToolTip(const QString& text)
{
    toolTip = text;
    if (xembedIcon)
        xembedIcon->setToolTip(text);
    if (item)
        item->SetToolTip(text);
}

bool Tray::ShowMessage(const QString& title, const QString& text)
{
    if (item && item->IsRegistered()) {
        if (!ServiceRuns(notificationService))
            return false;
        item->ShowMessage(title, text);
        return true;
    }
    if (!xembedIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    xembedIcon->showMessage(title, text, QSystemTrayIcon::Warning);
    return true;
}

// SPDX-License-Identifier: MIT
#include "tray.h"

#include <QGuiApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QWheelEvent>

#include "bus_names.h"
#include "status_notifier_item.h"

namespace {

const char notificationService[] = "org.freedesktop.Notifications";

}  // namespace

Tray::Tray(QMenu* menu, const QIcon& icon, const QString& toolTip, QObject* parent)
    : QObject(parent), menu(menu), icon(icon), toolTip(toolTip)
{
    // An XEmbed tray that comes or goes: Qt's xcb platform says so with the signal
    // its own XEmbed icon follows, which leaves that icon docked or waiting. Its
    // native interface is a QObject that only Qt's private headers declare.
    xembed = QGuiApplication::platformName() == "xcb";
    if (xembed)
        connect(reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface()),
                SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(Update()), Qt::QueuedConnection);
    if (QDBusConnection::sessionBus().isConnected()) {
        item = new StatusNotifierItem(menu, icon, toolTip, this);
        connect(item, &StatusNotifierItem::Activated, this, &Tray::Activated);
        connect(item, &StatusNotifierItem::Scrolled, this, &Tray::Scrolled);
        connect(item, &StatusNotifierItem::RegistrationChanged, this, &Tray::Update);
        WatchBusName(notificationService, this, [this](const QString& owner) { notifications = owner; });
    }
    Update();
}

// The XEmbed icon while no watcher has the item (one that is being asked counts
// as having it). Qt chooses once, at its first icon, between an item of its own
// and XEmbed: made while no watcher runs, its icons are XEmbed ones for good;
// made while one does, Qt's item would stand beside ours.
void Tray::Update()
{
    // Until the bus says whether a watcher runs, nothing is made, and nothing shows.
    if (item && !item->IsKnown())
        return;
    bool itemShows = item && (item->IsRegistered() || item->IsRegistering());
    if (itemShows && xembedIcon) {
        delete xembedIcon;
        xembedIcon = nullptr;
    } else if (xembed && !itemShows && !xembedIcon && (qtChoseXEmbed || !item || !item->WatcherRuns())) {
        qtChoseXEmbed = true;
        xembedIcon = new QSystemTrayIcon(icon, this);
        xembedIcon->setToolTip(toolTip);
        xembedIcon->setContextMenu(menu);
        connect(xembedIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit Activated();
        });
        xembedIcon->installEventFilter(this);
        xembedIcon->show();
    }
    bool now = itemShows || (xembedIcon && QSystemTrayIcon::isSystemTrayAvailable());
    if (now != shown || !known) {
        shown = now;
        known = true;
        emit ShownChanged(shown);
    }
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
        if (notifications.isEmpty())
            return false;
        item->ShowMessage(notifications, title, text);
        return true;
    }
    if (!xembedIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    xembedIcon->showMessage(title, text, QSystemTrayIcon::Warning);
    return true;
}

// Qt's XEmbed icon passes the wheel over it on to its QSystemTrayIcon, with Qt's
// angle delta: 120 a notch, positive away from the person.
bool Tray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != xembedIcon || event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    wheelRest += static_cast<QWheelEvent*>(event)->angleDelta().y();
    int notches = wheelRest / 120;
    wheelRest -= notches * 120;
    if (notches)
        emit Scrolled(notches);
    return true;
}

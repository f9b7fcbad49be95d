// SPDX-License-Identifier: MIT
#include "tray.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QTextDocument>
#include <QSystemTrayIcon>
#include <QWheelEvent>

#include "bus_names.h"
#include "notifications_interface.h"
#include "status_notifier_item.h"

namespace {

const char notificationService[] = "org.freedesktop.Notifications";

// Qt's tooltips take text that looks like markup for markup: a monitor's name
// such as "<u>X</u>" is shown as it is written.
QString XEmbedToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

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
        WatchBusName(notificationService, this, [this](const QString& owner) {
            notifications = owner;
            bodyMarkup = true;
            if (!owner.isEmpty())
                AskCapabilities(owner);
        });
    }
    Update();
}

// The XEmbed icon while no watcher has the item (one that is being asked counts
// as having it). Qt chooses between XEmbed and an item of its own when an icon
// is made: made while no watcher runs, the icon stays an XEmbed one; made while
// one does, Qt's item would stand beside ours (Qt 6.8 asks again at every icon).
// So the one icon is made while no watcher runs and hidden, not deleted, while
// a watcher holds the item.
void Tray::Update()
{
    // Until the bus says whether a watcher runs, nothing is made, and nothing shows.
    if (item && !item->IsKnown())
        return;
    bool itemShows = item && (item->IsRegistered() || item->IsRegistering());
    if (xembed && !itemShows && !xembedIcon && (!item || !item->WatcherRuns())) {
        xembedIcon = new QSystemTrayIcon(icon, this);
        xembedIcon->setToolTip(XEmbedToolTip(toolTip));
        xembedIcon->setContextMenu(menu);
        connect(xembedIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit Activated();
        });
        xembedIcon->installEventFilter(this);
    }
    if (xembedIcon)
        xembedIcon->setVisible(!itemShows);
    bool now = itemShows || XEmbedDocked();
    if (now != shown || !known) {
        shown = now;
        known = true;
        emit ShownChanged(shown);
    }
}

// Whether the XEmbed icon is in a tray. Qt's isSystemTrayAvailable() counts a
// watcher too, even one that refused the item; the icon has a place on the
// screen only while a tray has taken it.
bool Tray::XEmbedDocked() const
{
    return xembedIcon && xembedIcon->isVisible() && xembedIcon->geometry().isValid();
}

// Whether the server reads a message's body as markup, asked without waiting.
void Tray::AskCapabilities(const QString& owner)
{
    OrgFreedesktopNotificationsInterface server(owner, "/org/freedesktop/Notifications", QDBusConnection::sessionBus());
    auto call = new QDBusPendingCallWatcher(server.GetCapabilities(), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QStringList> capabilities = *call;
        if (owner == notifications && capabilities.isValid())
            bodyMarkup = capabilities.value().contains("body-markup");
    });
}

void Tray::SetToolTip(const QString& text)
{
    toolTip = text;
    if (xembedIcon)
        xembedIcon->setToolTip(XEmbedToolTip(text));
    if (item)
        item->SetToolTip(text);
}

bool Tray::ShowMessage(const QString& title, const QString& text)
{
    if (item && item->IsRegistered()) {
        if (notifications.isEmpty())
            return false;
        item->ShowMessage(notifications, bodyMarkup, title, text);
        return true;
    }
    if (!XEmbedDocked())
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
    emit Scrolled(static_cast<QWheelEvent*>(event)->angleDelta().y());
    return true;
}

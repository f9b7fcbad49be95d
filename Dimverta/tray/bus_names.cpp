// SPDX-License-Identifier: MIT
#include "bus_names.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

// Reports a bus name's owner through one callback, first as it is now and then at each change. The
// change watcher is set up before the bus is asked, so no change falls between the two. Both
// helper objects are children of context and go with it.
void WatchBusName(const QString& name, QObject* context, std::function<void(const QString& owner)> owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Called before WatchBusName returns, unlike the answers from the bus.
        owner(QString());
        return;
    }
    auto watcher = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForOwnerChange, context);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context,
                     [owner](const QString&, const QString&, const QString& newOwner) { owner(newOwner); });
    QDBusMessage ask = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetNameOwner");
    ask << name;
    auto answer = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, context, [owner](QDBusPendingCallWatcher* call) {
        QDBusPendingReply<QString> reply = *call;
        // A name without an owner is answered with an error, which becomes the empty string.
        owner(reply.isValid() ? reply.value() : QString());
        call->deleteLater();
    });
}

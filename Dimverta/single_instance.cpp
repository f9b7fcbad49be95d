// SPDX-License-Identifier: MIT
#include "single_instance.h"

#include <QDBusConnection>
#include <QDir>
#include <QGuiApplication>
#include <QLockFile>
#include <QSocketNotifier>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "application_adaptor.h"
#include "application_interface.h"

namespace {

const char applicationId[] = "org.dimverta.dimverta";
const char applicationPath[] = "/org/dimverta/dimverta";

sockaddr_un SocketAddress(const QString& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    QByteArray bytes = QFile::encodeName(path);
    if (size_t(bytes.size()) < sizeof address.sun_path)
        memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
    return address;
}

bool ConnectTo(const sockaddr_un& address)
{
    int later = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (later < 0)
        return false;
    bool connected = connect(later, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(later);
    return connected;
}

}  // namespace

QVariantMap LaunchPlatformData()
{
    QVariantMap data;
    for (const auto& [key, variable] : {std::pair{"activation-token", "XDG_ACTIVATION_TOKEN"},
                                        std::pair{"desktop-startup-id", "DESKTOP_STARTUP_ID"}}) {
        QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            data.insert(key, value);
    }
    return data;
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{}

// The socket goes before the lock, so that a start meanwhile finds either both or neither.
SingleInstance::~SingleInstance()
{
    if (listener >= 0) {
        delete notifier;
        close(listener);
        unlink(QFile::encodeName(socketPath).constData());
    }
}

bool SingleInstance::BecomeFirst(const QVariantMap& platformData)
{
    if (QDBusConnection::sessionBus().isConnected())
        return BecomeFirstOnBus(platformData);
    return BecomeFirstOnSocket();
}

bool SingleInstance::BecomeFirstOnBus(const QVariantMap& platformData)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    new ApplicationAdaptor(this);
    bus.registerObject(applicationPath, this, QDBusConnection::ExportAdaptors);
    if (bus.registerService(applicationId))
        return true;
    OrgFreedesktopApplicationInterface first(applicationId, applicationPath, bus);
    first.setTimeout(5000);
    first.Activate(platformData).waitForFinished();
    return false;
}

// Without a session bus: a socket only the user can reach. A later instance
// connects and hangs up; that is the whole request. Whoever holds the lock is
// the first, so two starts at once cannot both take the socket.
bool SingleInstance::BecomeFirstOnSocket()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return true;  // nowhere private to meet: each start is a first one
    QString path = QDir(runtime).filePath("dimverta.socket");
    sockaddr_un address = SocketAddress(path);
    if (address.sun_path[0] == 0)
        return true;

    lock = std::make_unique<QLockFile>(QDir(runtime).filePath("dimverta.lock"));
    if (!lock->tryLock(0)) {
        // The first may still be setting up its socket.
        for (int tries = 0; tries < 100 && !ConnectTo(address); tries++)
            QThread::msleep(50);
        return false;
    }
    int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketFd < 0)
        return true;
    unlink(address.sun_path);  // left by an instance that did not end cleanly
    if (bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 || listen(socketFd, 16) < 0) {
        close(socketFd);
        return true;
    }
    listener = socketFd;
    socketPath = path;
    notifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        int connection;
        while ((connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            close(connection);
            emit ShowRequested();
        }
    });
    return true;
}

// Qt's Wayland plugin takes the token from XDG_ACTIVATION_TOKEN when the window
// next asks to be activated, and then clears it.
void SingleInstance::Activate(const QVariantMap& platformData)
{
    QString token = platformData.value("activation-token").toString();
    if (!token.isEmpty() && QGuiApplication::platformName() == "wayland")
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    emit ShowRequested();
}

void SingleInstance::Open(const QStringList&, const QVariantMap& platformData)
{
    Activate(platformData);
}

void SingleInstance::ActivateAction(const QString&, const QVariantList&, const QVariantMap&)
{}

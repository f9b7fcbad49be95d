#include "single_instance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char applicationId[] = "org.dimverta.dimverta";
const char applicationPath[] = "/org/dimverta/dimverta";

bool BecomeFirstOnBus(QDBusConnection bus, const std::function<void()>& show, QObject* owner)
{
    auto object = new QObject(owner);
    new ApplicationAdaptor(object, show);
    bus.registerObject(applicationPath, object, QDBusConnection::ExportAdaptors);
    if (bus.registerService(applicationId))
        return true;
    QDBusMessage activate =
        QDBusMessage::createMethodCall(applicationId, applicationPath, "org.freedesktop.Application", "Activate");
    activate << QVariantMap();
    bus.call(activate, QDBus::Block, 5000);
    return false;
}

// Without a session bus: a socket only the user can reach. A later instance
// connects and hangs up; that is the whole request.
bool BecomeFirstOnSocket(const std::function<void()>& show, QObject* owner)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return true;  // nowhere private to meet: each start is a first one
    std::string path = std::string(runtime) + "/dimverta.socket";
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return true;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const sockaddr* where = reinterpret_cast<const sockaddr*>(&address);

    int later = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (later < 0)
        return true;
    bool firstRuns = connect(later, where, sizeof address) == 0;
    close(later);
    if (firstRuns)
        return false;

    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return true;
    unlink(path.c_str());  // left by an instance that did not end cleanly
    if (bind(listener, where, sizeof address) < 0 || listen(listener, 4) < 0) {
        close(listener);
        return true;
    }
    auto notifier = new QSocketNotifier(listener, QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [listener, show] {
        int connection;
        while ((connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            close(connection);
            show();
        }
    });
    QObject::connect(notifier, &QObject::destroyed, [listener, path] {
        close(listener);
        unlink(path.c_str());
    });
    return true;
}

}  // namespace

bool BecomeFirstInstance(const std::function<void()>& show, QObject* owner)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return BecomeFirstOnBus(bus, show, owner);
    return BecomeFirstOnSocket(show, owner);
}

ApplicationAdaptor::ApplicationAdaptor(QObject* object, const std::function<void()>& show)
    : QDBusAbstractAdaptor(object), show(show)
{}

void ApplicationAdaptor::Activate(const QVariantMap&)
{
    show();
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap&)
{
    show();
}

void ApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&)
{}

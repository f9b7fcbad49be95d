// One dimverta per session. The first takes the program's name on the session
// bus and answers org.freedesktop.Application's Activate, as desktop programs
// do; where no session bus runs, it listens on a socket in the user's runtime
// folder. A later one asks the first to show its window, and ends.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// Whether this is the first instance; then show is called whenever a later one
// asks. Otherwise the first has been asked to show its window.
bool BecomeFirstInstance(const std::function<void()>& show, QObject* owner);

class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    ApplicationAdaptor(QObject* object, const std::function<void()>& show);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

private:
    std::function<void()> show;
};

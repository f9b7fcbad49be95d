// SPDX-License-Identifier: MIT
// One dimverta per session. The first takes the program's name on the session
// bus and answers org.freedesktop.Application's Activate, as desktop programs
// do; where no session bus runs, it listens on a socket in the user's runtime
// folder, which a lock file there guards. A later one asks the first to show
// its window, passing on the launcher's activation token, and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QSocketNotifier;

// What the launcher gave this start to let a window come to the front: an
// xdg-activation token on Wayland, a startup notification id on X11, under the
// keys org.freedesktop.Application uses. Read before Qt starts, as Qt's X11
// plugin takes the startup id for itself.
QVariantMap LaunchPlatformData();

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject* parent);
    ~SingleInstance() override;
    // Whether this is the first instance; otherwise the first has been asked
    // to show its window, with the launcher's platform data.
    bool BecomeFirst(const QVariantMap& platformData);

public Q_SLOTS:
    // org.freedesktop.Application
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

Q_SIGNALS:
    // A later start asked for the window; the token it brought is Qt's by now.
    void ShowRequested();

private:
    bool BecomeFirstOnBus(const QVariantMap& platformData);
    bool BecomeFirstOnSocket();

    std::unique_ptr<QLockFile> lock;
    QSocketNotifier* notifier = nullptr;
    int listener = -1;
    QString socketPath;
};

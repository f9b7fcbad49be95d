// SPDX-License-Identifier: MIT
// dimverta's actions for the other programs of the session, on the session bus
// beside its single-instance name (org.dimverta.Screens1): while dimverta runs,
// pallumo's sets and steps come here, and one program owns the screens. A call
// is answered once the run that carries it out has ended; calls that come
// together are carried out together. A caller whose call is never answered
// (dimverta ended first) hears so from the bus, and may set the screens itself.
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "screens.h"

class Desk;

class ScreensService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    // Offered where a session bus runs and the program's name is ours.
    explicit ScreensService(Desk* desk);

public Q_SLOTS:
    // org.dimverta.Screens1
    QString SetPercent(uint percent, QString& notSet);
    QString Step(int step, QString& notSet);
    QStringList List();

private:
    struct CALL
    {
        QDBusMessage message;
        unsigned serial;  // the intent's that carries it out; 0: a listing
        bool step;
    };
    void OnDone(unsigned serial, const SCREENS& screens);
    void Answer(unsigned serial, bool listings, const std::function<QDBusMessage(const CALL&)>& reply);
    bool Admit();
    Desk* desk;
    std::vector<CALL> calls;
};

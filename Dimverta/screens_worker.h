// SPDX-License-Identifier: MIT
// The one thread that speaks to the screens, as Qt's Mandelbrot example keeps
// one render thread. It keeps the model of the screens between events, takes
// the person's choices and the followed keys as intents of one ordered stream,
// carries out what the desk's policy (desk_policy.h) plans for them, and hands
// each run's result back by value, through a queued signal. Between runs
// nothing is held open: other programs share the buses.
#pragma once

#include <QMetaType>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desk_policy.h"
#include "screens.h"

class SESSION;

Q_DECLARE_METATYPE(INTENT)
Q_DECLARE_METATYPE(SCREENS)

class ScreensWorker : public QThread
{
    Q_OBJECT

public:
    // panelBacklight: the laptop panel's device that keys move, or "".
    ScreensWorker(const std::string& panelBacklight, QObject* parent);
    // The run under way ends first, so that no monitor is left half spoken to.
    ~ScreensWorker() override;

    // The newest intent replaces one still waiting, and makes a run under way stop
    // before its next screen; only a look at the screens gives way to the others.
    void Want(INTENT intent);
    // The desk changed (a monitor came or went, a bus or a backlight device): the
    // next run finds the screens again.
    void Invalidate();
    // After a wake, or where the desk changed: about half a second from now every
    // monitor whose level differs from the one it was left at is set back to it,
    // and one that does not answer yet is tried again, with growing pauses, for a
    // minute. Nothing else is touched.
    void Restore();
    // Before a sleep: as soon as the run under way ends, every monitor's level is
    // read and kept, as its own buttons or another program may have left it, for
    // the wake to set it back there. What answers after the deadline (on
    // QDeadlineTimer's clock) is not kept. SleepReadDone follows, kept or not.
    void ReadForSleep(qint64 deadline);
    // Whether keys are followed: then a choice leaves the panel to a key that
    // moved it while the choice was under way.
    void SetFollowing(bool on);
    // Each monitor's curve; the desk's level the screens are at (an earlier run's, or as read).
    void SetCurves(const CURVES& curves);
    void SetDeskLevel(int level);
    // Called for each level the panel's device reports, in the order of its
    // events: one of our own writes, a key's, or the level it was at.
    PANEL_EVENT PanelChanged(uint32_t level);

Q_SIGNALS:
    // A run's result (done); a run that looks again at screens it could not
    // read tells what it set before that look too (not done).
    void Applied(INTENT intent, SCREENS screens, bool done);
    void SleepReadDone();

protected:
    void run() override;

private:
    SCREENS Apply(INTENT intent);
    SCREENS ApplyRestore();
    SCREENS ApplySleepRead(qint64 deadline);
    bool SetPanel(SESSION& session, size_t index, uint32_t level);
    void SetOne(SESSION& session, size_t index, uint32_t level, bool giveBack);
    bool Superseded();

    const std::string panel;
    mutable QMutex mutex;  // guards the policy and quit
    QWaitCondition wanted;
    DeskPolicy policy;
    bool quit = false;
    SCREENS model;  // the worker thread's own
};

// SPDX-License-Identifier: MIT
// The one thread that speaks to the screens, as Qt's Mandelbrot example keeps
// one render thread. It keeps the model of the screens between events, takes
// the person's choices and the followed keys as intents of one ordered stream,
// and hands each run's result back by value, through a queued signal. The
// newest intent wins on every screen: one still waiting is replaced, and a run
// under way stops before its next screen. Between runs nothing is held open:
// other programs share the buses.
#pragma once

#include <QMetaType>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brightness_map.h"
#include "screens.h"

class SESSION;

// A percentage chosen, the laptop panel's followed, the screens only listed, or
// the monitors brought back to the levels they were left at.
enum INTENT_KIND { INTENT_CHOSEN, INTENT_FOLLOWED, INTENT_LISTED, INTENT_RESTORED };

struct INTENT
{
    BrightnessPercent percent;
    INTENT_KIND kind;
    unsigned serial = 0;  // a choice's, in the order they were made
};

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
    // Called for each level the panel's device reports, in the order of its
    // events; true where it is one of our own writes, in the order we made them.
    bool IsOwnPanelLevel(uint32_t level);

Q_SIGNALS:
    // A run's result; a run that looks again at screens it could not read tells
    // what it set before that look too.
    void Applied(INTENT intent, SCREENS screens);
    void SleepReadDone();

protected:
    void run() override;

private:
    SCREENS Apply(INTENT intent);
    SCREENS ApplyRestore();
    SCREENS ApplySleepRead(qint64 deadline);
    void Keep(const SCREEN& screen);
    std::optional<uint32_t> LevelFor(INTENT intent, const SCREEN& screen) const;
    bool SetPanel(SESSION& session, size_t index, uint32_t level);
    void SetOne(SESSION& session, size_t index, uint32_t level, bool giveBack);
    bool LookAgain(INTENT intent) const;
    bool Superseded();

    const std::string panel;
    mutable QMutex mutex;  // guards what follows, up to the model
    QWaitCondition wanted;
    std::optional<INTENT> waiting;
    bool stale = true;
    bool quit = false;
    bool running = false;
    INTENT_KIND current = INTENT_LISTED;  // the run's under way, or the last one's
    qint64 lastRun = 0;                   // when the last run ended, on QDeadlineTimer's clock
    bool following = false;
    std::optional<uint32_t> panelSeen;    // the panel's level as its last event, or our last write, left it
    std::deque<uint32_t> ownPanelLevels;  // written, their events not yet seen; oldest first
    bool restoreAfresh = false;           // the desk changed since the last restore began
    qint64 restoreAt = 0;                 // when the next restore is due, on QDeadlineTimer's clock; or 0
    qint64 lookAgainAt = 0;               // when a followed key may look at unread screens again
    std::optional<qint64> sleepReadBy;    // a read before a sleep asked for, and its deadline
    bool sleepReadVoid = false;           // a wake or a change of the desk came during that read
    // The worker thread's own: the model, each monitor's level as we last set or
    // read it (by its identity), and the monitors still to be restored.
    SCREENS model;
    std::map<std::string, uint32_t> kept;
    std::vector<std::string> unrestored;
    qint64 restoreEnds = 0;
    qint64 restorePause = 0;
};

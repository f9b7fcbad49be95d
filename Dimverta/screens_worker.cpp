// SPDX-License-Identifier: MIT
#include "screens_worker.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "panel.h"
#include "session.h"
#include "verdicts.h"

namespace {

// Our own writes whose events are still to come: a panel that sends none keeps no more than these.
const size_t ownLevelsKept = 16;
// How long a followed level waits after a run, in milliseconds: a held key
// (about 22 levels a second) then sets each monitor about five times a second,
// and its last level within a pause and a run.
const qint64 followPauseMs = 180;
// After a wake or a change of the desk, monitors answer from one to tens of
// seconds later: the first try comes after half a second, the others after
// pauses that double, up to 8 s, for a minute in all.
const qint64 restoreDelayMs = 500;
const qint64 restoreMaxPauseMs = 8000;
const qint64 restoreForMs = 60000;
// After a look again that could not read a screen, followed keys leave it this long.
const qint64 lookAgainPauseMs = 10000;

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
}

// The monitors a restore sets: the laptop panel keeps its own level (the kernel's, and systemd's).
bool IsRestored(const SCREEN& screen)
{
    return screen.kind == KIND_DDC || screen.kind == KIND_DDCCI_BACKLIGHT;
}

// A screen that was found, and that a look may read another time.
bool IsUnread(const SCREEN& screen)
{
    return screen.kind != KIND_NONE && !screen.read;
}

}  // namespace

ScreensWorker::ScreensWorker(const std::string& panelBacklight, QObject* parent)
    : QThread(parent), panel(panelBacklight)
{
    qRegisterMetaType<INTENT>();
    qRegisterMetaType<SCREENS>();
    uint32_t level;
    if (!panel.empty() && ReadPanelLevel(PANEL{panel, 0, 0}, &level))
        panelSeen = level;
    setObjectName("screens");  // the thread's name, as ps and top show it
    start();
}

ScreensWorker::~ScreensWorker()
{
    {
        QMutexLocker locker(&mutex);
        quit = true;
        wanted.wakeOne();
    }
    wait();
}

void ScreensWorker::Want(INTENT intent)
{
    QMutexLocker locker(&mutex);
    // A look at the screens gives way to any run: that one's result shows them too.
    if (intent.kind == INTENT_LISTED && (running || waiting))
        return;
    waiting = intent;
    wanted.wakeOne();
}

void ScreensWorker::Invalidate()
{
    QMutexLocker locker(&mutex);
    stale = true;
}

void ScreensWorker::Restore()
{
    QMutexLocker locker(&mutex);
    sleepReadBy.reset();  // the sleep is over, or the desk changed: levels read now are not the ones left
    sleepReadVoid = true;
    stale = true;
    restoreAfresh = true;
    restoreAt = Now() + restoreDelayMs;
    wanted.wakeOne();
}

void ScreensWorker::ReadForSleep(qint64 deadline)
{
    QMutexLocker locker(&mutex);
    sleepReadBy = deadline;
    sleepReadVoid = false;
    wanted.wakeOne();
}

void ScreensWorker::SetFollowing(bool on)
{
    QMutexLocker locker(&mutex);
    following = on;
}

bool ScreensWorker::IsOwnPanelLevel(uint32_t level)
{
    QMutexLocker locker(&mutex);
    panelSeen = level;
    auto own = std::find(ownPanelLevels.begin(), ownPanelLevels.end(), level);
    if (own == ownPanelLevels.end())
        return false;
    // The events of the writes before it were passed over: the kernel reports the level it reads then.
    ownPanelLevels.erase(ownPanelLevels.begin(), own + 1);
    return true;
}

void ScreensWorker::run()
{
    for (;;) {
        INTENT intent;
        {
            QMutexLocker locker(&mutex);
            // Idle, nothing wakes it but an intent; a restore under way wakes it when its next try is due.
            for (;;) {
                if (waiting || quit || sleepReadBy || (restoreAt && Now() >= restoreAt))
                    break;
                QDeadlineTimer due = QDeadlineTimer::Forever;
                if (restoreAt)
                    due.setDeadline(restoreAt);
                wanted.wait(&mutex, due);
            }
            if (quit)
                break;
            // The sleep waits on it; an intent still waiting keeps its place.
            if (std::optional<qint64> deadline = std::exchange(sleepReadBy, std::nullopt)) {
                locker.unlock();
                SCREENS screens = ApplySleepRead(*deadline);
                emit Applied(INTENT{0, INTENT_LISTED}, screens);
                emit SleepReadDone();
                continue;
            }
            if (!waiting) {
                restoreAt = 0;
                waiting = INTENT{0, INTENT_RESTORED};
            }
            // A held key sends many levels a second: a followed one waits a moment
            // after the last run, and the newest by then is taken.
            QDeadlineTimer pause;
            pause.setDeadline(lastRun + followPauseMs);
            while (!quit && waiting && waiting->kind == INTENT_FOLLOWED && !pause.hasExpired())
                wanted.wait(&mutex, pause);
            if (quit)
                break;
            if (!waiting)
                continue;
            intent = *waiting;
            waiting.reset();
            current = intent.kind;
            running = true;
        }
        SCREENS screens = Apply(intent);
        {
            QMutexLocker locker(&mutex);
            running = false;
            lastRun = Now();
        }
        emit Applied(intent, screens);
    }
    EndRuns();
}

// A choice makes way for any newer intent; a followed level's run ends first
// where the newer one is followed too, so that every monitor moves in each.
bool ScreensWorker::Superseded()
{
    QMutexLocker locker(&mutex);
    return quit || (waiting && waiting->kind != INTENT_LISTED &&
                    !(current == INTENT_FOLLOWED && waiting->kind == INTENT_FOLLOWED));
}

std::optional<uint32_t> ScreensWorker::LevelFor(INTENT intent, const SCREEN& screen) const
{
    if (!screen.read || (intent.kind == INTENT_FOLLOWED && !panel.empty() && screen.backlight == panel))
        return std::nullopt;
    uint32_t level = MapPercentToBrightness(intent.percent, screen.minimum, screen.maximum);
    // A monitor keeps its settings in NVRAM, which wears: one already at a followed level is not set again.
    if (intent.kind == INTENT_FOLLOWED && level == screen.current)
        return std::nullopt;
    return level;
}

SCREENS ScreensWorker::Apply(INTENT intent)
{
    if (intent.kind == INTENT_RESTORED)
        return ApplyRestore();
    bool refresh, restoring;
    {
        QMutexLocker locker(&mutex);
        restoring = restoreAt || !unrestored.empty();
        // A desk where nothing could be set is looked at again each time: the
        // person may have just mended what the message named.
        refresh = stale || intent.kind == INTENT_LISTED ||
                  std::none_of(model.items.begin(), model.items.end(), [](const SCREEN& s) { return IsSettable(s); });
        stale = false;
    }
    // Found afresh, every bus looked at and every level read, and set in the same
    // run; else each screen's bus is taken again for its own exchange only, and the
    // next program may have it at once.
    SESSION found;
    if (refresh)
        model = FindScreens(found);
    // Each bus taken again is given back once the monitor may hear the next
    // program; those pauses run side by side, after the run's last exchange.
    std::vector<SESSION> exchanged;
    for (SCREEN& screen : model.items) {
        screen.set = false;
        // Levels read while monitors wake are theirs, not the person's.
        if (refresh && !restoring)
            Keep(screen);
    }
    if (intent.kind == INTENT_LISTED)
        return model;
    // Screens the last look found but could not read (a bus held, a monitor still
    // waking, a backlight locked) are looked at again after the others are set,
    // so that their wait delays none of those.
    std::vector<size_t> unread;
    for (size_t i = 0; i < model.items.size(); i++) {
        if (!refresh && IsUnread(model.items[i])) {
            unread.push_back(i);
            continue;
        }
        std::optional<uint32_t> level = LevelFor(intent, model.items[i]);
        if (!level)
            continue;
        if (Superseded())
            return model;  // the newer intent sets this screen and the rest
        if (!refresh)
            exchanged.push_back(OpenScreens(model, {i}));
        SetOne(refresh ? found : exchanged.back(), i, *level, refresh);
    }
    if (unread.empty() || !LookAgain(intent) || Superseded())
        return model;
    // The screens set so far are given back, and shown, while the others are
    // looked at: a bus held for good makes that look wait its deadline.
    exchanged.clear();
    emit Applied(intent, model);
    SESSION again = OpenScreens(model, unread, true);
    ReadLevels(again, model, unread);
    bool allRead = true;
    for (size_t i : unread) {
        allRead = allRead && model.items[i].read;
        if (!restoring)
            Keep(model.items[i]);
        std::optional<uint32_t> level = LevelFor(intent, model.items[i]);
        if (!level)
            continue;
        if (Superseded())
            break;
        SetOne(again, i, *level, true);
    }
    // A bus held for good costs its wait once to a held key, not once a key.
    QMutexLocker locker(&mutex);
    lookAgainAt = allRead ? 0 : Now() + lookAgainPauseMs;
    return model;
}

// A choice looks at every screen it could not read again; a followed key does
// where no look has failed for a while.
bool ScreensWorker::LookAgain(INTENT intent) const
{
    QMutexLocker locker(&mutex);
    return intent.kind == INTENT_CHOSEN || Now() >= lookAgainAt;
}

// Sets an open screen to a level. A bus a look opened goes back at once to
// whoever waits for it; one taken again for this exchange alone goes back with
// the others, after the run's last exchange, their pauses side by side.
void ScreensWorker::SetOne(SESSION& session, size_t i, uint32_t level, bool giveBack)
{
    bool set = !panel.empty() && model.items[i].backlight == panel ? SetPanel(session, i, level)
                                                                   : SetScreen(session, model, i, level);
    if (giveBack)
        session.Close(i);
    // The newest intent is the level kept, also where a monitor did not take it yet.
    if (IsRestored(model.items[i]))
        kept[model.items[i].identity] = level;
    if (set)
        Keep(model.items[i]);
    if (!set && model.items[i].kind == KIND_DDC) {
        // It stopped answering, or its bus went: the next run looks at the desk again.
        QMutexLocker locker(&mutex);
        stale = true;
    }
}

// The panel as keys move it too: our write is made known before it is made, so
// that its event is not taken for a key; and a key that moved the panel while
// this run was under way, whose event is not handled yet, is newer: it stays.
bool ScreensWorker::SetPanel(SESSION& session, size_t index, uint32_t level)
{
    {
        QMutexLocker locker(&mutex);
        uint32_t now;
        if (following && panelSeen && ReadPanelLevel(PANEL{panel, 0, 0}, &now) && now != *panelSeen)
            return true;
        ownPanelLevels.push_back(level);
        if (ownPanelLevels.size() > ownLevelsKept)
            ownPanelLevels.pop_front();
    }
    if (SetScreen(session, model, index, level)) {
        QMutexLocker locker(&mutex);
        panelSeen = level;  // where a key that comes next is seen to have moved it from
        return true;
    }
    QMutexLocker locker(&mutex);
    // Refused: no event comes of it, and a key to that very level must not be passed over.
    auto own = std::find(ownPanelLevels.rbegin(), ownPanelLevels.rend(), level);
    if (own != ownPanelLevels.rend())
        ownPanelLevels.erase(std::next(own).base());
    return false;
}

void ScreensWorker::Keep(const SCREEN& screen)
{
    if (IsSettable(screen) && IsRestored(screen)) {
        kept[screen.identity] = screen.current;
        unrestored.erase(std::remove(unrestored.begin(), unrestored.end(), screen.identity), unrestored.end());
    }
}

SCREENS ScreensWorker::ApplySleepRead(qint64 deadline)
{
    std::vector<size_t> which;
    for (size_t i = 0; i < model.items.size(); i++)
        if (IsSettable(model.items[i]) && IsRestored(model.items[i]))
            which.push_back(i);
    SESSION session = OpenScreens(model, which, true);
    ReadLevels(session, model, which);
    session.CloseAll();
    QMutexLocker locker(&mutex);
    if (!sleepReadVoid && Now() <= deadline)
        for (size_t i : which)
            Keep(model.items[i]);
    return model;
}

// The first try looks at the whole desk, which changed; the others speak only
// to the monitors still to be restored. A monitor that answers at its level is
// not set: its settings are kept in NVRAM, which wears.
SCREENS ScreensWorker::ApplyRestore()
{
    bool first;
    {
        QMutexLocker locker(&mutex);
        first = restoreAfresh || unrestored.empty();
        restoreAfresh = false;
        if (first)
            stale = false;
    }
    SESSION session;
    std::vector<size_t> which;
    if (first) {
        model = FindScreens(session);
        restoreEnds = Now() + restoreForMs;
        restorePause = restoreDelayMs;
        for (size_t i = 0; i < model.items.size(); i++)
            if (IsRestored(model.items[i]) && kept.count(model.items[i].identity))
                which.push_back(i);
    } else {
        for (size_t i = 0; i < model.items.size(); i++)
            if (std::count(unrestored.begin(), unrestored.end(), model.items[i].identity))
                which.push_back(i);
        session = OpenScreens(model, which, true);
        ReadLevels(session, model, which);
    }
    for (SCREEN& screen : model.items)
        screen.set = false;
    unrestored.clear();
    for (size_t i : which) {
        SCREEN& screen = model.items[i];
        uint32_t level = kept[screen.identity];
        if (IsSettable(screen) && (screen.current == level || SetScreen(session, model, i, level)))
            continue;
        unrestored.push_back(screen.identity);
    }
    session.CloseAll();
    QMutexLocker locker(&mutex);
    if (unrestored.empty() || Now() >= restoreEnds) {
        // Left as they are: a line each, in the listing's words.
        for (const SCREEN& screen : model.items)
            if (std::count(unrestored.begin(), unrestored.end(), screen.identity))
                fprintf(stderr, "dimverta: %s was not set back to %u: %s\n", screen.name.c_str(),
                        unsigned(kept[screen.identity]), VerdictText(screen).c_str());
        unrestored.clear();
        return model;
    }
    restoreAt = Now() + restorePause;
    restorePause = std::min(restorePause * 2, restoreMaxPauseMs);
    return model;
}

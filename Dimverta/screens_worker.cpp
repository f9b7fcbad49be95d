// SPDX-License-Identifier: MIT
#include "screens_worker.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

#include "panel.h"
#include "session.h"

namespace {

// Our own writes whose events are still to come: a panel that sends none keeps no more than these.
const size_t ownLevelsKept = 16;
// How long a followed level waits after a run, in milliseconds: with the run's
// own time, a held key sets each monitor a few times a second.
const qint64 followPauseMs = 100;

}  // namespace

ScreensWorker::ScreensWorker(const std::string& panelBacklight, QObject* parent)
    : QThread(parent), panel(panelBacklight)
{
    qRegisterMetaType<INTENT>();
    qRegisterMetaType<SCREENS>();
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
            while (!waiting && !quit)
                wanted.wait(&mutex);
            // A held key sends many levels a second: a followed one waits a moment
            // after the last run, and the newest by then is taken.
            QDeadlineTimer pause;
            pause.setDeadline(lastRun + followPauseMs);
            while (!quit && waiting && waiting->kind == INTENT_FOLLOWED && !pause.hasExpired())
                wanted.wait(&mutex, pause);
            if (quit)
                return;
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
            lastRun = QDeadlineTimer::current().deadline();
        }
        emit Applied(intent, screens);
    }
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
    bool refresh;
    {
        QMutexLocker locker(&mutex);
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
    for (SCREEN& screen : model.items)
        screen.set = false;
    if (intent.kind == INTENT_LISTED)
        return model;
    for (size_t i = 0; i < model.items.size(); i++) {
        std::optional<uint32_t> level = LevelFor(intent, model.items[i]);
        if (!level)
            continue;
        if (Superseded())
            break;  // the newer intent sets this screen and the rest
        SESSION own = refresh ? SESSION() : OpenScreens(model, {i});
        SESSION& session = refresh ? found : own;
        bool set = !panel.empty() && model.items[i].backlight == panel ? SetPanel(session, i, *level)
                                                                       : SetScreen(session, model, i, *level);
        session.Close(i);
        if (!set && model.items[i].kind == KIND_DDC) {
            // It stopped answering, or its bus went: the next run looks at the desk again.
            QMutexLocker locker(&mutex);
            stale = true;
        }
    }
    return model;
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
    if (SetScreen(session, model, index, level))
        return true;
    QMutexLocker locker(&mutex);
    // Refused: no event comes of it, and a key to that very level must not be passed over.
    auto own = std::find(ownPanelLevels.rbegin(), ownPanelLevels.rend(), level);
    if (own != ownPanelLevels.rend())
        ownPanelLevels.erase(std::next(own).base());
    return false;
}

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

qint64 Now()
{
    return QDeadlineTimer::current().deadline();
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
        policy.PanelRead(level);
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
    policy.Want(intent);
    wanted.wakeOne();
}

void ScreensWorker::Invalidate()
{
    QMutexLocker locker(&mutex);
    policy.DeskChanged();
}

void ScreensWorker::Restore()
{
    QMutexLocker locker(&mutex);
    policy.Woke(Now());
    wanted.wakeOne();
}

void ScreensWorker::ReadForSleep(qint64 deadline)
{
    QMutexLocker locker(&mutex);
    policy.Sleeping(deadline);
    wanted.wakeOne();
}

void ScreensWorker::SetFollowing(bool on)
{
    QMutexLocker locker(&mutex);
    policy.SetFollowing(on);
}

void ScreensWorker::SetCurves(const CURVES& curves)
{
    QMutexLocker locker(&mutex);
    policy.SetCurves(curves);
}

void ScreensWorker::SetDeskLevel(int level)
{
    QMutexLocker locker(&mutex);
    policy.SetDeskLevel(level);
}

PANEL_EVENT ScreensWorker::PanelChanged(uint32_t level)
{
    QMutexLocker locker(&mutex);
    return policy.PanelEvent(level);
}

// Idle, nothing wakes it but an intent, or the time of what the policy plans next.
void ScreensWorker::run()
{
    for (;;) {
        PLAN plan;
        {
            QMutexLocker locker(&mutex);
            for (;;) {
                if (quit)
                    break;
                plan = policy.Next(Now());
                if (plan.kind != PLAN_WAIT)
                    break;
                QDeadlineTimer due = QDeadlineTimer::Forever;
                if (plan.at)
                    due.setDeadline(plan.at);
                wanted.wait(&mutex, due);
            }
            if (quit)
                break;
        }
        SCREENS screens = plan.kind == PLAN_SLEEP_READ ? ApplySleepRead(plan.at) : Apply(plan.intent);
        {
            QMutexLocker locker(&mutex);
            policy.RunEnded(Now());
        }
        emit Applied(plan.intent, screens, true);
        if (plan.kind == PLAN_SLEEP_READ)
            emit SleepReadDone();
    }
    EndRuns();
}

bool ScreensWorker::Superseded()
{
    QMutexLocker locker(&mutex);
    return quit || policy.Superseded();
}

SCREENS ScreensWorker::Apply(INTENT intent)
{
    if (intent.kind == INTENT_RESTORED)
        return ApplyRestore();
    bool refresh;
    {
        QMutexLocker locker(&mutex);
        refresh = policy.FindsAfresh(intent, model);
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
        QMutexLocker locker(&mutex);
        if (refresh)
            policy.Read(screen);
        else if (!panel.empty() && screen.backlight == panel && policy.PanelLevel())
            screen.current = *policy.PanelLevel();  // a key moved it since: a step goes on from there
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
        std::optional<uint32_t> level = policy.LevelFor(intent, model.items[i], panel);
        if (!level)
            continue;
        if (Superseded())
            return model;  // the newer intent sets this screen and the rest
        if (!refresh)
            exchanged.push_back(OpenScreens(model, {i}));
        SetOne(refresh ? found : exchanged.back(), i, *level, refresh);
    }
    if (unread.empty() || Superseded())
        return model;
    {
        QMutexLocker locker(&mutex);
        if (!policy.LooksAgain(intent, Now()))
            return model;
    }
    // The screens set so far are given back, and shown, while the others are
    // looked at: a bus held for good makes that look wait its deadline.
    exchanged.clear();
    emit Applied(intent, model, false);
    SESSION again = OpenScreens(model, unread, true);
    ReadLevels(again, model, unread);
    bool allRead = true;
    for (size_t i : unread) {
        allRead = allRead && model.items[i].read;
        {
            QMutexLocker locker(&mutex);
            policy.Read(model.items[i]);
        }
        std::optional<uint32_t> level = policy.LevelFor(intent, model.items[i], panel);
        if (!level)
            continue;
        if (Superseded())
            break;
        SetOne(again, i, *level, true);
    }
    QMutexLocker locker(&mutex);
    policy.LookedAgain(allRead, Now());
    return model;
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
    QMutexLocker locker(&mutex);
    policy.Set(model.items[i], level, set);
    // It stopped answering, or its bus went: the next run looks at the desk again.
    if (!set && model.items[i].kind == KIND_DDC)
        policy.DeskChanged();
}

// The panel as keys move it too: a key that moved it while this run was under
// way is newer, and stays (counted as set).
bool ScreensWorker::SetPanel(SESSION& session, size_t index, uint32_t level)
{
    {
        QMutexLocker locker(&mutex);
        uint32_t now;
        std::optional<uint32_t> read;
        if (ReadPanelLevel(PANEL{panel, 0, 0}, &now))
            read = now;
        if (!policy.PanelWrite(level, read))
            return true;
    }
    bool written = SetScreen(session, model, index, level);
    QMutexLocker locker(&mutex);
    policy.PanelWritten(level, written);
    return written;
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
    policy.SleepRead(model, which, deadline, Now());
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
        first = policy.RestoreBegins(Now());
    }
    SESSION session;
    std::vector<size_t> which;
    std::vector<std::pair<size_t, uint32_t>> levels;
    if (first)
        model = FindScreens(session);
    {
        QMutexLocker locker(&mutex);
        for (size_t i = 0; i < model.items.size(); i++) {
            std::optional<uint32_t> kept = policy.KeptLevel(model.items[i].identity);
            if (kept && IsRestored(model.items[i]) && (first || policy.IsUnrestored(model.items[i].identity)))
                levels.emplace_back(i, *kept);
        }
    }
    for (const auto& entry : levels)
        which.push_back(entry.first);
    if (!first) {
        session = OpenScreens(model, which, true);
        ReadLevels(session, model, which);
    }
    for (SCREEN& screen : model.items)
        screen.set = false;
    std::vector<std::string> left;
    for (const auto& [i, level] : levels) {
        SCREEN& screen = model.items[i];
        if (IsSettable(screen) && (screen.current == level || SetScreen(session, model, i, level)))
            continue;
        left.push_back(screen.identity);
    }
    session.CloseAll();
    QMutexLocker locker(&mutex);
    if (policy.RestoreTried(left, Now())) {
        // Left as they are: a line each, in the listing's words.
        for (const auto& [i, level] : levels)
            if (std::count(left.begin(), left.end(), model.items[i].identity))
                fprintf(stderr, "dimverta: %s was not set back to %u: %s\n", model.items[i].name.c_str(),
                        unsigned(level), VerdictText(model.items[i]).c_str());
    }
    return model;
}

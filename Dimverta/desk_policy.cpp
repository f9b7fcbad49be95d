// SPDX-License-Identifier: MIT
#include "desk_policy.h"

#include <algorithm>
#include <utility>

bool IsRestored(const SCREEN& screen)
{
    return screen.kind == KIND_DDC || screen.kind == KIND_DDCCI_BACKLIGHT;
}

INTENT ScreensIntent(unsigned serial, const std::map<std::string, BrightnessPercent>& screens)
{
    INTENT intent{0, INTENT_SCREEN, serial};
    intent.screens = screens;
    return intent;
}

void DeskPolicy::Want(INTENT intent)
{
    // A look at the screens gives way to any run: that one's result shows them too.
    if (intent.kind == INTENT_LISTED && (running || waiting))
        return;
    if (intent.kind == INTENT_SCREEN && waiting && waiting->kind == INTENT_SCREEN) {
        std::map<std::string, BrightnessPercent> screens = waiting->screens;
        for (const auto& [identity, percent] : intent.screens)
            screens[identity] = percent;
        intent.screens = std::move(screens);
    }
    if (intent.kind == INTENT_STEPPED && waiting) {
        if (waiting->kind == INTENT_STEPPED) {
            intent.step = std::clamp(waiting->step + intent.step, -100, 100);
        } else if (waiting->kind == INTENT_CHOSEN || waiting->kind == INTENT_FOLLOWED) {
            int percent = std::clamp(int(waiting->percent) + intent.step, 0, 100);
            intent = INTENT{BrightnessPercent(percent), INTENT_CHOSEN, intent.serial};
        }
    }
    waiting = intent;
}

void DeskPolicy::DeskChanged()
{
    stale = true;
}

void DeskPolicy::Woke(int64_t now)
{
    sleepReadBy.reset();  // levels read from now on are not the ones left
    sleepReadVoid = true;
    stale = true;
    restoreAfresh = true;
    restoreAt = now + restoreDelayMs;
}

void DeskPolicy::Sleeping(int64_t deadline)
{
    sleepReadBy = deadline;
    sleepReadVoid = false;
}

void DeskPolicy::SetFollowing(bool on)
{
    following = on;
}

void DeskPolicy::SetCurves(const CURVES& newCurves)
{
    curves = newCurves;
}

void DeskPolicy::SetDeskLevel(int level)
{
    deskLevel = std::clamp(level, 0, 100);
}

// The sleep waits on its read: it comes first. An intent waiting keeps its place.
PLAN DeskPolicy::Next(int64_t now)
{
    if (running)
        return PLAN{};
    if (sleepReadBy) {
        running = true;
        return PLAN{PLAN_SLEEP_READ, INTENT{0, INTENT_READ}, *std::exchange(sleepReadBy, std::nullopt)};
    }
    if (!waiting && restoreAt && now >= restoreAt) {
        restoreAt = 0;
        waiting = INTENT{0, INTENT_RESTORED};
    }
    if (!waiting)
        return PLAN{PLAN_WAIT, INTENT{0, INTENT_LISTED}, restoreAt};
    if ((waiting->kind == INTENT_FOLLOWED || waiting->kind == INTENT_STEPPED) && now < lastRun + followPauseMs)
        return PLAN{PLAN_WAIT, INTENT{0, INTENT_LISTED}, lastRun + followPauseMs};
    PLAN plan{PLAN_RUN, *waiting, 0};
    waiting.reset();
    // The desk's level it goes to: a step's from the one before, where that is known.
    INTENT& run = plan.intent;
    if (run.kind == INTENT_CHOSEN || run.kind == INTENT_FOLLOWED)
        deskLevel = int(std::min<BrightnessPercent>(run.percent, 100));
    else if (run.kind == INTENT_STEPPED && deskLevel) {
        run.fromDesk = *deskLevel;
        deskLevel = std::clamp(*deskLevel + run.step, 0, 100);
    }
    if (run.kind == INTENT_CHOSEN || run.kind == INTENT_FOLLOWED || run.kind == INTENT_STEPPED)
        run.desk = deskLevel.value_or(-1);
    current = plan.intent.kind;
    running = true;
    return plan;
}

void DeskPolicy::RunEnded(int64_t now)
{
    running = false;
    lastRun = now;
}

bool DeskPolicy::Superseded() const
{
    return waiting && waiting->kind != INTENT_LISTED && waiting->kind != INTENT_STEPPED &&
           !(current == INTENT_FOLLOWED && waiting->kind == INTENT_FOLLOWED);
}

bool DeskPolicy::FindsAfresh(const INTENT& intent, const SCREENS& model)
{
    bool afresh = stale || intent.kind == INTENT_LISTED ||
                  std::none_of(model.items.begin(), model.items.end(), [](const SCREEN& s) { return IsSettable(s); });
    stale = false;
    return afresh;
}

std::optional<uint32_t> DeskPolicy::LevelFor(const INTENT& intent, const SCREEN& screen, const std::string& panel) const
{
    if (!screen.read || (intent.kind == INTENT_FOLLOWED && !panel.empty() && screen.backlight == panel))
        return std::nullopt;
    if (intent.kind == INTENT_SCREEN) {
        auto own = intent.screens.find(screen.identity);
        if (own == intent.screens.end())
            return std::nullopt;
        return MapPercentToBrightness(std::min<BrightnessPercent>(own->second, 100), screen.minimum, screen.maximum);
    }
    const CURVE* curve = CurveOf(curves, screen.identity);
    int near =
        intent.fromDesk >= 0 ? intent.fromDesk : int(LevelPercent(screen.current, screen.minimum, screen.maximum));
    uint32_t level =
        intent.kind == INTENT_STEPPED
            ? CurveStepLevel(curve, screen.current, screen.minimum, screen.maximum, intent.step, near)
            : CurveLevel(curve, int(std::min<BrightnessPercent>(intent.percent, 100)), screen.minimum, screen.maximum);
    if ((intent.kind == INTENT_FOLLOWED || intent.kind == INTENT_STEPPED) && level == screen.current)
        return std::nullopt;
    return level;
}

bool DeskPolicy::LooksAgain(const INTENT& intent, int64_t now) const
{
    return intent.kind == INTENT_CHOSEN || now >= lookAgainAt;
}

void DeskPolicy::LookedAgain(bool allRead, int64_t now)
{
    lookAgainAt = allRead ? 0 : now + lookAgainPauseMs;
}

bool DeskPolicy::RestoreBegins(int64_t now)
{
    bool first = restoreAfresh || unrestored.empty();
    restoreAfresh = false;
    if (first) {
        stale = false;  // the first try finds the screens afresh
        restoreEnds = now + restoreForMs;
        restorePause = restoreDelayMs;
    }
    return first;
}

bool DeskPolicy::RestoreTried(const std::vector<std::string>& left, int64_t now)
{
    if (left.empty() || now >= restoreEnds) {
        unrestored.clear();
        return true;
    }
    unrestored = left;
    restoreAt = now + restorePause;
    restorePause = std::min(restorePause * 2, restoreMaxPauseMs);
    return false;
}

bool DeskPolicy::IsUnrestored(const std::string& identity) const
{
    return std::count(unrestored.begin(), unrestored.end(), identity) > 0;
}

bool DeskPolicy::Restoring() const
{
    return restoreAt || !unrestored.empty();
}

void DeskPolicy::Read(const SCREEN& screen)
{
    if (!Restoring() && IsSettable(screen) && IsRestored(screen))
        kept[screen.identity] = screen.current;
}

void DeskPolicy::Set(const SCREEN& screen, uint32_t level, bool taken)
{
    if (!IsRestored(screen))
        return;
    kept[screen.identity] = level;
    if (taken)
        unrestored.erase(std::remove(unrestored.begin(), unrestored.end(), screen.identity), unrestored.end());
}

void DeskPolicy::SleepRead(const SCREENS& screens, const std::vector<size_t>& which, int64_t deadline, int64_t now)
{
    if (sleepReadVoid || now > deadline)
        return;
    for (size_t i : which) {
        const SCREEN& screen = screens.items[i];
        if (IsSettable(screen) && IsRestored(screen)) {
            kept[screen.identity] = screen.current;
            unrestored.erase(std::remove(unrestored.begin(), unrestored.end(), screen.identity), unrestored.end());
        }
    }
}

std::optional<uint32_t> DeskPolicy::KeptLevel(const std::string& identity) const
{
    auto level = kept.find(identity);
    if (level == kept.end())
        return std::nullopt;
    return level->second;
}

// Our write is made known before it is made, so that its event is not taken for
// a key; and a key that moved the panel while a run was under way, whose event
// has not come yet, is newer: it stays.
bool DeskPolicy::PanelWrite(uint32_t level, std::optional<uint32_t> now)
{
    if (following && panelSeen && now && *now != *panelSeen)
        return false;
    ownWrites.push_back(level);
    if (ownWrites.size() > ownWritesKept)
        ownWrites.pop_front();
    return true;
}

void DeskPolicy::PanelWritten(uint32_t level, bool written)
{
    if (written) {
        panelSeen = level;  // where a key that comes next is seen to have moved it from
        return;
    }
    // Refused: no event comes of it, and a key to that very level must not be passed over.
    auto own = std::find(ownWrites.rbegin(), ownWrites.rend(), level);
    if (own != ownWrites.rend())
        ownWrites.erase(std::next(own).base());
}

// The kernel reports the level it reads when the event is handled. An event at
// one of our levels is that write's; those of our writes before it were passed
// over. An event at another level is a key's, and may be our oldest write's too,
// read after a key moved the panel: that write is answered either way.
PANEL_EVENT DeskPolicy::PanelEvent(uint32_t level)
{
    auto own = std::find(ownWrites.begin(), ownWrites.end(), level);
    if (own != ownWrites.end()) {
        ownWrites.erase(ownWrites.begin(), own + 1);
        panelSeen = level;
        return PANEL_OWN;
    }
    if (!ownWrites.empty())
        ownWrites.pop_front();
    bool moved = !panelSeen || level != *panelSeen;
    panelSeen = level;
    return moved ? PANEL_KEY : PANEL_SAME;
}

void DeskPolicy::PanelRead(uint32_t level)
{
    panelSeen = level;
}

void WHEEL::Add(int angle)
{
    const int most = notch * 10;
    sum = std::clamp(sum + std::clamp(angle, -most, most), -most, most);
}

int WHEEL::Take()
{
    int notches = sum / notch;
    sum -= notches * notch;
    return notches;
}

std::optional<int> DeskPolicy::StepTo(int from, int notches, int step)
{
    const int most = 100 / step;  // ten notches cross the whole range: more at once are no person's
    int to = std::clamp(from + std::clamp(notches, -most, most) * step, 0, 100);
    if (to == from)
        return std::nullopt;
    return to;
}

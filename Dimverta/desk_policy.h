// SPDX-License-Identifier: MIT
// dimverta's rules, in one place and apart from the screens, the threads and
// the clock (every time is passed in, in milliseconds of one steady clock).
// The screens worker tells it what happened and asks it what to do next; the
// window asks it what a panel event and the wheel mean.
//
// - The newest intent wins: one still waiting is replaced, and a run under way
//   stops before its next screen; only a look at the screens gives way to a run
//   due or under way. A followed key's run ends first where the newer intent is
//   followed too, so that every monitor moves in each.
// - A followed key waits a moment after the last run (the follow pause): a held
//   key then sets each monitor a few times a second, and its last level within
//   a pause and a run. A followed level leaves the panel itself, and a screen
//   already at it, alone: a monitor's settings wear its NVRAM.
// - Steps (pallumo's +STEP and -STEP, through us) are relative: steps that
//   wait add up, a step onto a choice or a key waiting moves that level, and
//   none is lost. A step stops no run: it moves each screen from where the run
//   under way leaves it. Steps wait the follow pause too, so a held key bound
//   to pallumo sets each monitor a few times a second.
// - Our own writes of the panel are told from keys by their events, by level
//   and in order. An event reads the level when it is handled, not when it was
//   sent, so each event answers one write of ours at most.
// - The level kept of each monitor is the person's newest: what a choice or a
//   key set, what a look read, and what a read before a sleep found in time.
//   After a wake or a change of the desk, monitors are set back to it on a
//   ladder: after half a second, then after pauses that double up to 8 s, for a
//   minute in all; what is still not back then is left and said.
// - A look that could not read a screen keeps followed keys from looking again
//   for a while: a bus held for good costs its wait once to a held key.
// - Each monitor follows its curve from the desk's level to its own: a choice
//   or a key sets each screen to its curve's level there, a step moves each
//   along its curve from where it is, and the desk's level moves with them.
// - Screens set on their own, one after another, add up while they wait: each
//   is set, the newest level of each.
// - The wheel steps every screen a menu step a notch, from the level last
//   chosen while the screens are on their way to it; ten notches at once at most.
//   Its sum is kept in one place, whoever passes it: short of a notch, or
//   before the screens' level is known.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brightness_map.h"
#include "curves.h"
#include "screens.h"

// A percentage chosen, the laptop panel's followed, the screens only listed,
// the monitors brought back to the levels they were left at, every screen
// moved by a step of its own range, the levels read before a sleep, or one
// screen set on its own.
enum INTENT_KIND {
    INTENT_CHOSEN,
    INTENT_FOLLOWED,
    INTENT_LISTED,
    INTENT_RESTORED,
    INTENT_STEPPED,
    INTENT_READ,
    INTENT_SCREEN
};

struct INTENT
{
    BrightnessPercent percent;
    INTENT_KIND kind;
    unsigned serial = 0;  // a choice's or a step's, in the order they were made
    int step = 0;         // a step's, in percent of each screen's range
    // The desk's level a run starts from and takes the screens to, as the plan
    // has it (-1: none is known); each screen follows its curve to it.
    int fromDesk = -1;
    int desk = -1;
    // Screens on their own, by identity, each to a percentage of its range; the others left.
    std::map<std::string, BrightnessPercent> screens = {};
};

// Screens on their own, each to a percentage of its range; the others left.
INTENT ScreensIntent(unsigned serial, const std::map<std::string, BrightnessPercent>& screens);

// The monitors a restore sets: the laptop panel keeps its own level (the kernel's, and systemd's).
bool IsRestored(const SCREEN& screen);

// What the worker does next: nothing until told or until a time, a run, or the
// read before a sleep.
enum PLAN_KIND { PLAN_WAIT, PLAN_RUN, PLAN_SLEEP_READ };

struct PLAN
{
    PLAN_KIND kind = PLAN_WAIT;
    INTENT intent{0, INTENT_LISTED};  // a run's
    int64_t at = 0;                   // a wait's end (0: until told); a sleep read's deadline
};

// What a panel event was: one of our writes, a key (or the desktop), or the level it had.
enum PANEL_EVENT { PANEL_OWN, PANEL_KEY, PANEL_SAME };

// The wheel's sum, in Qt's angle delta (120 a notch, positive up): what a
// touchpad scrolled short of a notch waits for the rest, and notches scrolled
// before any level is known wait for one. Ten notches at most, either way.
struct WHEEL
{
    static constexpr int notch = 120;
    int sum = 0;

    void Add(int angle);
    int Take();  // the whole notches; what falls short of one stays
};

class DeskPolicy
{
public:
    static constexpr int64_t followPauseMs = 180;
    static constexpr int64_t restoreDelayMs = 500;
    static constexpr int64_t restoreMaxPauseMs = 8000;
    static constexpr int64_t restoreForMs = 60000;
    static constexpr int64_t lookAgainPauseMs = 10000;
    static constexpr size_t ownWritesKept = 16;  // a panel that sends no events keeps no more

    // The inputs.
    void Want(INTENT intent);
    void DeskChanged();               // the next run finds the screens again
    void Woke(int64_t now);           // after a wake, or where the desk changed: the levels kept come back
    void Sleeping(int64_t deadline);  // before a sleep: the levels are read, and kept if in time
    void SetFollowing(bool on);
    void SetCurves(const CURVES& curves);
    void SetDeskLevel(int level);  // kept from an earlier run, or the screens' as read

    // The worker's loop: what to do now. A run or a read returned is under way
    // until RunEnded; a run's intent is no longer waiting.
    PLAN Next(int64_t now);
    void RunEnded(int64_t now);
    // Whether the run under way stops before its next screen.
    bool Superseded() const;
    // Whether the run finds the screens afresh: the desk changed, it is a look,
    // or nothing could be set the last time (the person may have mended it).
    bool FindsAfresh(const INTENT& intent, const SCREENS& model);
    // The desk's level the newest run planned takes the screens to, where one is known.
    std::optional<int> DeskLevel() const { return deskLevel; }
    // The level a run sets a screen to, if any; panel: the panel's backlight, or "".
    std::optional<uint32_t> LevelFor(const INTENT& intent, const SCREEN& screen, const std::string& panel) const;
    // Whether a run looks again at the screens it could not read, and what it found.
    bool LooksAgain(const INTENT& intent, int64_t now) const;
    void LookedAgain(bool allRead, int64_t now);
    // A restore's try: whether it looks at the whole desk (else only at the
    // monitors still to be restored), and which monitors it sets, by identity.
    bool RestoreBegins(int64_t now);
    // A try's end, with the monitors that did not come back; true where the
    // ladder has ended (those are left as they are).
    bool RestoreTried(const std::vector<std::string>& left, int64_t now);
    bool IsUnrestored(const std::string& identity) const;
    // Whether a restore is due or under way: levels read then are not kept.
    bool Restoring() const;

    // The levels kept: a screen's level as a look read it (not while monitors
    // wake: theirs then, not the person's); the newest intent's level, also where
    // a monitor did not take it yet; a read before a sleep, in time and not
    // overtaken by the wake.
    void Read(const SCREEN& screen);
    void Set(const SCREEN& screen, uint32_t level, bool taken);
    void SleepRead(const SCREENS& screens, const std::vector<size_t>& which, int64_t deadline, int64_t now);
    std::optional<uint32_t> KeptLevel(const std::string& identity) const;

    // The panel. Where a run would write it: false where a key moved it since its
    // last event (the key is newer), else the write is ours. Then whether it was
    // made: a refused write sends no event.
    bool PanelWrite(uint32_t level, std::optional<uint32_t> now);
    void PanelWritten(uint32_t level, bool written);
    PANEL_EVENT PanelEvent(uint32_t level);
    void PanelRead(uint32_t level);  // its level when first found
    // Where its last event (a key's) or our last write left it: newer than a
    // run's model, which leaves the panel to a followed key.
    std::optional<uint32_t> PanelLevel() const { return panelSeen; }

    // The wheel: the percentage notches take the screens to, from the one they
    // head for or are at, a step of the menu (step) a notch; none where they
    // would stay (a monitor's settings wear its NVRAM).
    static std::optional<int> StepTo(int from, int notches, int step);

private:
    std::optional<INTENT> waiting;
    bool stale = true;
    bool running = false;
    INTENT_KIND current = INTENT_LISTED;  // the run's under way, or the last one's
    int64_t lastRun = 0;
    bool following = false;
    CURVES curves;
    std::optional<int> deskLevel;
    std::optional<uint32_t> panelSeen;  // as its last event, or our last write, left it
    std::deque<uint32_t> ownWrites;     // written, their events not yet seen; oldest first
    bool restoreAfresh = false;         // the desk changed since the last restore began
    int64_t restoreAt = 0;              // when the next try is due; or 0
    int64_t restoreEnds = 0;
    int64_t restorePause = 0;
    std::vector<std::string> unrestored;
    std::map<std::string, uint32_t> kept;
    int64_t lookAgainAt = 0;
    std::optional<int64_t> sleepReadBy;
    bool sleepReadVoid = false;  // a wake or a change of the desk came during that read
};

// SPDX-License-Identifier: MIT
// dimverta's rules, one row a rule, on a clock of the tests' own: what the
// policy plans as choices, keys, looks, sleeps and wakes come, how it tells our
// panel writes from keys, what it keeps and sets back, and the wheel's steps.
#include <gtest/gtest.h>

#include "desk_policy.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives DeskPolicy as a single worker would, with the time passed in as plain milliseconds so
// that pauses and deadlines can be checked exactly. Intents go in through Want, Next hands out one
// plan, and RunEnded frees the policy for the following one; a restore puts RestoreBegins and
// RestoreTried between the two. Many tests build a fresh policy per row, since it remembers the
// runs, levels and panel writes it was told of. Describe turns a plan into one short text, so a
// row can state its expected plan as a string. The last tests cover the wheel's sum and its steps.
std::string Describe(const PLAN& plan)
{
    // Indexed by the intent's kind, so the order here has to follow the numeric order of
    // INTENT_KIND.
    static const char* const kinds[] = {"chosen", "followed", "listed", "restored", "stepped", "read", "screen"};
    switch (plan.kind) {
    case PLAN_WAIT:
        // An at of 0 means there is no time to wake for, so it prints as a bare wait.
        return plan.at ? "wait until " + std::to_string(plan.at) : "wait";
    case PLAN_SLEEP_READ:
        return "sleep read by " + std::to_string(plan.at);
    case PLAN_RUN:
        break;
    }
    std::string text = std::string("run ") + kinds[plan.intent.kind];
    if (plan.intent.kind == INTENT_CHOSEN || plan.intent.kind == INTENT_FOLLOWED)
        text += " " + std::to_string(plan.intent.percent);
    // to_string writes the minus sign itself but no plus, so the plus is added here: 8 prints as
    // +8 and -2 as -2.
    if (plan.intent.kind == INTENT_STEPPED)
        text += (plan.intent.step > 0 ? " +" : " ") + std::to_string(plan.intent.step);
    return text;
}

// What happens at a time: an intent, the worker asking what is next (or whether
// to stop), a run's end, a sleep, a wake.
enum OP { CHOICE, KEY, LOOK, STEP_BY, NEXT, STOPS, END, SLEEP, WAKE };

// value is read by op: a percentage for CHOICE and KEY, a signed amount for STEP_BY, and for SLEEP
// the time on the same clock by which the read has to be done. The other operations ignore it.
struct STEP
{
    int64_t at;
    OP op;
    int value = 0;
    const char* expected = "";  // NEXT's plan; STOPS's "yes" or "no"
};

TEST(DeskPolicy, PlansTheNewestIntent)
{
    // Each row is a script for one policy. The pause in the rows is 180 ms from a run's end: a run
    // ended at 1100 holds a key or a step until 1280, one ended at 1145 until 1325, while a choice
    // goes at once. Waiting intents merge: a step of 10 onto a choice of 40 makes a choice of 50,
    // and onto a key at 95 a choice clamped to 100.
    const struct
    {
        const char* rule;
        std::vector<STEP> steps;
    } cases[] = {
        {"the newest choice waiting wins",
         {{1000, CHOICE, 40},
          {1000, CHOICE, 70},
          {1000, NEXT, 0, "run chosen 70"},
          {1100, END},
          {1100, NEXT, 0, "wait"}}},
        {"a look gives way to a run waiting",
         {{1000, CHOICE, 40}, {1000, LOOK}, {1000, NEXT, 0, "run chosen 40"}, {1100, END}, {1100, NEXT, 0, "wait"}}},
        {"a look gives way to a run under way",
         {{1000, CHOICE, 40}, {1000, NEXT, 0, "run chosen 40"}, {1050, LOOK}, {1100, END}, {1100, NEXT, 0, "wait"}}},
        {"a look alone is run", {{1000, LOOK}, {1000, NEXT, 0, "run listed"}}},
        {"a key during a choice stops it",
         {{1000, CHOICE, 40}, {1000, NEXT, 0, "run chosen 40"}, {1050, KEY, 70}, {1050, STOPS, 0, "yes"}}},
        {"a newer choice stops a choice",
         {{1000, CHOICE, 40},
          {1000, NEXT, 0, "run chosen 40"},
          {1050, CHOICE, 70},
          {1050, STOPS, 0, "yes"},
          {1060, END},
          {1060, NEXT, 0, "run chosen 70"}}},
        {"a choice during a held key stops the key's run",
         {{1000, KEY, 60}, {1000, NEXT, 0, "run followed 60"}, {1050, CHOICE, 20}, {1050, STOPS, 0, "yes"}}},
        {"a held key's run ends first, every monitor moved",
         {{1000, KEY, 60}, {1000, NEXT, 0, "run followed 60"}, {1050, KEY, 70}, {1050, STOPS, 0, "no"}}},
        {"a look stops nothing",
         {{1000, CHOICE, 40}, {1000, NEXT, 0, "run chosen 40"}, {1050, LOOK}, {1050, STOPS, 0, "no"}}},
        {"a key waits the follow pause after a run, the newest then taken",
         {{1000, KEY, 60},
          {1000, NEXT, 0, "run followed 60"},
          {1100, END},
          {1150, KEY, 70},
          {1150, NEXT, 0, "wait until 1280"},
          {1200, KEY, 80},
          {1280, NEXT, 0, "run followed 80"}}},
        {"a choice waits no pause",
         {{1000, KEY, 60},
          {1000, NEXT, 0, "run followed 60"},
          {1100, END},
          {1150, CHOICE, 30},
          {1150, NEXT, 0, "run chosen 30"}}},
        {"the read before a sleep comes first; the intent waiting keeps its place",
         {{1000, CHOICE, 40},
          {1000, SLEEP, 3000},
          {1000, NEXT, 0, "sleep read by 3000"},
          {1000, NEXT, 0, "wait"},
          {1200, END},
          {1200, NEXT, 0, "run chosen 40"}}},
        {"a wake restores half a second later",
         {{1000, WAKE},
          {1000, NEXT, 0, "wait until 1500"},
          {1499, NEXT, 0, "wait until 1500"},
          {1500, NEXT, 0, "run restored"}}},
        {"an intent waiting goes before the restore",
         {{1000, WAKE},
          {1600, CHOICE, 50},
          {1600, NEXT, 0, "run chosen 50"},
          {1700, END},
          {1700, NEXT, 0, "run restored"}}},
        {"steps waiting add up",
         {{1000, STEP_BY, 5}, {1000, STEP_BY, 5}, {1000, STEP_BY, -2}, {1000, NEXT, 0, "run stepped +8"}}},
        {"steps add up to the whole range at most",
         {{1000, STEP_BY, 100}, {1000, STEP_BY, 100}, {1000, NEXT, 0, "run stepped +100"}}},
        {"a step onto a choice waiting moves it",
         {{1000, CHOICE, 40}, {1000, STEP_BY, 10}, {1000, NEXT, 0, "run chosen 50"}}},
        {"a step onto a key waiting moves its level",
         {{1000, KEY, 95}, {1000, STEP_BY, 10}, {1000, NEXT, 0, "run chosen 100"}}},
        {"a step stops no run, and moves the screens from where it leaves them",
         {{1000, CHOICE, 40},
          {1000, NEXT, 0, "run chosen 40"},
          {1050, STEP_BY, 10},
          {1050, STOPS, 0, "no"},
          {1100, END},
          {1100, NEXT, 0, "wait until 1280"},
          {1280, NEXT, 0, "run stepped +10"}}},
        {"a key held on pallumo: its steps wait the pause, and add up",
         {{1000, STEP_BY, 5},
          {1000, NEXT, 0, "run stepped +5"},
          {1050, STEP_BY, 5},
          {1100, STEP_BY, 5},
          {1145, END},
          {1150, STEP_BY, 5},
          {1150, NEXT, 0, "wait until 1325"},
          {1325, NEXT, 0, "run stepped +15"}}},
        {"a choice during the steps' run stops it",
         {{1000, STEP_BY, 5}, {1000, NEXT, 0, "run stepped +5"}, {1050, CHOICE, 30}, {1050, STOPS, 0, "yes"}}},
        {"a wake voids the read before the sleep",
         {{1000, SLEEP, 3000}, {1000, WAKE}, {1000, NEXT, 0, "wait until 1500"}}},
    };
    for (const auto& c : cases) {
        DeskPolicy policy;
        // Choices and steps take rising serials; keys and looks are sent without one.
        unsigned serial = 0;
        for (const STEP& step : c.steps) {
            SCOPED_TRACE(std::string(c.rule) + ", at " + std::to_string(step.at));
            switch (step.op) {
            case CHOICE:
                policy.Want(INTENT{BrightnessPercent(step.value), INTENT_CHOSEN, ++serial});
                break;
            case KEY:
                policy.Want(INTENT{BrightnessPercent(step.value), INTENT_FOLLOWED});
                break;
            case LOOK:
                policy.Want(INTENT{0, INTENT_LISTED});
                break;
            case STEP_BY:
                // The percentage is a filler 0, since a step's amount travels in the fourth field.
                policy.Want(INTENT{0, INTENT_STEPPED, ++serial, step.value});
                break;
            case NEXT:
                // Asking is not a pure query: a plan to run or to read before the sleep takes that
                // work out of the policy and leaves it under way until RunEnded. That is why the
                // second NEXT at 1000 in the sleep row yields a bare wait with a choice still
                // queued.
                EXPECT_EQ(step.expected, Describe(policy.Next(step.at)));
                break;
            case STOPS:
                // Asks whether the run under way should stop early. In the rows a choice stops the
                // run of a choice, a key or a step; a key stops a choice's run but not another
                // key's; looks and steps stop none.
                EXPECT_EQ(step.expected, std::string(policy.Superseded() ? "yes" : "no"));
                break;
            case END:
                policy.RunEnded(step.at);
                break;
            case SLEEP:
                policy.Sleeping(step.value);
                break;
            case WAKE:
                policy.Woke(step.at);
                break;
            }
        }
    }
}

// An intent as a table asks for it: the intent itself holds a map, which GCC 14
// takes for uninitialized in a table's rows.
struct ASKED
{
    BrightnessPercent percent;
    INTENT_KIND kind;
    unsigned serial = 0;
    int step = 0;
};

INTENT Intent(const ASKED& asked)
{
    return INTENT{asked.percent, asked.kind, asked.serial, asked.step};
}

// Builds a record with a range of 0..100, so that a level and its percentage are the same number
// in the tests below.
SCREEN Monitor(const char* identity, uint32_t current, SCREEN_KIND kind = KIND_DDC, bool read = true)
{
    SCREEN screen;
    screen.identity = identity;
    screen.kind = kind;
    screen.verdict = kind == KIND_DDC ? VERDICT_DDC : VERDICT_BACKLIGHT;
    screen.read = read;
    screen.minimum = 0;
    screen.maximum = 100;
    screen.current = current;
    return screen;
}

// A monitor that does not answer after a wake is tried on the ladder, and left
// after a minute; one that answers is left alone from then on.
TEST(DeskPolicy, RestoresOnALadderForAMinute)
{
    // Times are counted from the wake at 0. The first try comes after 500 ms and the pauses then
    // run 500, 1000, 2000, 4000 and from there on 8000 ms. The try at 56000 is inside the minute
    // and still earns another, so the last falls at 64000.
    const struct
    {
        const char* rule;
        int answersAtTry;  // 0: never
        std::vector<int64_t> tries;
    } cases[] = {
        {"back at the first try", 1, {500}},
        {"back at the third", 3, {500, 1000, 2000}},
        {"never back: pauses double up to 8 s, for a minute",
         0,
         {500, 1000, 2000, 4000, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        DeskPolicy policy;
        policy.Set(Monitor("A", 40), 40, true);
        policy.Woke(0);
        std::vector<int64_t> tries;
        // Ticks of 100 ms hit each expected time exactly, and two minutes of them would show a try
        // made after the ladder should have ended.
        for (int64_t now = 0; now <= 120000; now += 100) {
            PLAN plan = policy.Next(now);
            if (plan.kind != PLAN_RUN)
                continue;
            ASSERT_EQ(INTENT_RESTORED, plan.intent.kind);
            EXPECT_EQ(tries.empty(), policy.RestoreBegins(now)) << "only the first try looks at the whole desk";
            tries.push_back(now);
            // An answersAtTry of 0 short-circuits to false, for the monitor that stays silent
            // throughout.
            bool back = c.answersAtTry && int(tries.size()) >= c.answersAtTry;
            // Names the monitors still silent after this try; handing back an empty list ends the
            // ladder.
            std::vector<std::string> left;
            if (!back)
                left.push_back("A");
            bool ended = policy.RestoreTried(left, now);
            EXPECT_EQ(back || tries.size() == c.tries.size(), ended);
            EXPECT_EQ(!ended, policy.Restoring()) << "a look between tries keeps nothing it reads";
            policy.RunEnded(now);
        }
        EXPECT_EQ(c.tries, tries);
        EXPECT_FALSE(policy.Restoring());
        EXPECT_EQ(40u, policy.KeptLevel("A").value_or(0)) << "the level kept outlives the ladder";
    }
}

TEST(DeskPolicy, AWakeDuringTheLadderStartsItAfresh)
{
    DeskPolicy policy;
    policy.Set(Monitor("A", 40), 40, true);
    policy.Woke(0);
    ASSERT_EQ(PLAN_RUN, policy.Next(500).kind);
    EXPECT_TRUE(policy.RestoreBegins(500));
    EXPECT_FALSE(policy.RestoreTried({"A"}, 500));
    policy.RunEnded(500);
    EXPECT_TRUE(policy.IsUnrestored("A"));
    policy.Woke(700);
    // 1000 is when the old ladder would have tried again. The wake at 700 replaced it, so the
    // first try now waits until 700 + 500 = 1200.
    EXPECT_EQ("wait until 1200", Describe(policy.Next(1000)));
    ASSERT_EQ(PLAN_RUN, policy.Next(1200).kind);
    EXPECT_TRUE(policy.RestoreBegins(1200)) << "the desk changed: looked at whole";
}

// The level kept of each monitor is the person's newest.
TEST(DeskPolicy, KeepsThePersonsNewestLevel)
{
    enum KEEP_OP { READ, SET, NOT_TAKEN, SLEEP_READ, LATE_SLEEP_READ, WAKE_THEN_SLEEP_READ, PANEL_READ };
    const struct
    {
        const char* rule;
        std::vector<std::pair<KEEP_OP, uint32_t>> steps;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"a look's level", {{READ, 30}}, 30},
        {"a choice's after it", {{READ, 30}, {SET, 70}}, 70},
        {"a choice the monitor did not take yet", {{READ, 30}, {NOT_TAKEN, 70}}, 70},
        {"its own buttons, read before the sleep", {{SET, 70}, {SLEEP_READ, 20}}, 20},
        {"a read past the sleep's deadline is not kept", {{SET, 70}, {LATE_SLEEP_READ, 20}}, 70},
        {"a read overtaken by the wake is not kept", {{SET, 70}, {WAKE_THEN_SLEEP_READ, 20}}, 70},
        {"the panel is none of a restore's", {{PANEL_READ, 30}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        DeskPolicy policy;
        for (const auto& [op, level] : c.steps) {
            SCREENS screens{{Monitor("A", level)}};
            switch (op) {
            case READ:
                policy.Read(screens.items[0]);
                break;
            case SET:
            case NOT_TAKEN:
                // The record's own level is 0, so a kept 70 can have come from the level argument
                // alone, whether or not the monitor took it.
                policy.Set(Monitor("A", 0), level, op == SET);
                break;
            case SLEEP_READ:
            case LATE_SLEEP_READ:
                policy.Sleeping(5000);
                // The deadline is 5000 for both rows: 4000 is in time, 5001 is one millisecond
                // late.
                policy.SleepRead(screens, {0}, 5000, op == SLEEP_READ ? 4000 : 5001);
                break;
            case WAKE_THEN_SLEEP_READ:
                policy.Sleeping(5000);
                policy.Woke(3000);
                // 3500 is ahead of the 5000 deadline, so the wake at 3000 is the sole reason for
                // dropping this reading.
                policy.SleepRead(screens, {0}, 5000, 3500);
                break;
            case PANEL_READ:
                policy.Read(Monitor("A", level, KIND_PANEL_BACKLIGHT));
                break;
            }
        }
        EXPECT_EQ(c.expected, policy.KeptLevel("A"));
    }
    // While monitors wake, what a look reads is theirs, not the person's.
    DeskPolicy policy;
    policy.Set(Monitor("A", 0), 70, true);
    policy.Woke(0);
    policy.Read(Monitor("A", 100));
    EXPECT_EQ(70u, policy.KeptLevel("A"));
}

// Our own writes of the panel, told from keys by their events: the level each
// event reads is the one when it is handled.
TEST(DeskPolicy, TellsOurPanelWritesFromKeys)
{
    // REFUSED is a write that was tried and failed: it leaves no event to expect, and the panel's
    // known level stays at 800.
    enum PANEL_OP { WRITE, REFUSED, EVENT };
    // After writes of 100, 200 and 300 the panel already reads 300 when the first event is
    // handled. That event counts as ours and settles the earlier writes too, so the next two, at
    // the same level, are PANEL_SAME and a later 100 is a key. An event is told by the level it
    // reads, held against the writes still expected and the level last known.
    const struct
    {
        const char* rule;
        std::vector<std::pair<PANEL_OP, uint32_t>> steps;
        std::vector<PANEL_EVENT> expected;  // each event's
        uint32_t at;                        // where the panel is seen at the end: a step counts from there
    } cases[] = {
        {"our write's event", {{WRITE, 335}, {EVENT, 335}}, {PANEL_OWN}, 335},
        {"a key after it", {{WRITE, 335}, {EVENT, 335}, {EVENT, 525}}, {PANEL_OWN, PANEL_KEY}, 525},
        {"a key later to our write's very level",
         {{WRITE, 335}, {EVENT, 335}, {EVENT, 525}, {EVENT, 335}},
         {PANEL_OWN, PANEL_KEY, PANEL_KEY},
         335},
        {"our write's event handled after a key moved the panel",
         {{WRITE, 335}, {EVENT, 525}, {EVENT, 525}, {EVENT, 335}},
         {PANEL_KEY, PANEL_SAME, PANEL_KEY},
         335},
        {"writes in a row, their events handled after the last",
         {{WRITE, 100}, {WRITE, 200}, {WRITE, 300}, {EVENT, 300}, {EVENT, 300}, {EVENT, 300}, {EVENT, 100}},
         {PANEL_OWN, PANEL_SAME, PANEL_SAME, PANEL_KEY},
         100},
        {"writes in a row, the last one's event alone: the earlier are passed over",
         {{WRITE, 100}, {WRITE, 200}, {EVENT, 200}, {EVENT, 100}},
         {PANEL_OWN, PANEL_KEY},
         100},
        {"writes in a row, each event in time",
         {{WRITE, 100}, {WRITE, 200}, {EVENT, 100}, {EVENT, 200}},
         {PANEL_OWN, PANEL_OWN},
         200},
        {"a refused write sends no event", {{REFUSED, 335}, {EVENT, 335}}, {PANEL_KEY}, 335},
        {"a key to the level it was at", {{EVENT, 800}}, {PANEL_SAME}, 800},
        {"a key back to where it was before our write", {{WRITE, 335}, {EVENT, 800}}, {PANEL_KEY}, 800},
        {"our write, its event still to come", {{WRITE, 335}}, {}, 335},
        {"a refused write", {{REFUSED, 335}}, {}, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        DeskPolicy policy;
        policy.PanelRead(800);
        std::vector<PANEL_EVENT> events;
        for (const auto& [op, level] : c.steps) {
            if (op == EVENT) {
                events.push_back(policy.PanelEvent(level));
                continue;
            }
            // A write is bracketed by two calls. PanelWrite asks leave, given the level the panel
            // reads now, and PanelWritten tells whether the write took; a success moves the known
            // level at once, before its event comes.
            ASSERT_TRUE(policy.PanelWrite(level, 800));
            policy.PanelWritten(level, op == WRITE);
        }
        EXPECT_EQ(c.expected, events);
        EXPECT_EQ(c.at, policy.PanelLevel());
    }
}

TEST(DeskPolicy, LeavesThePanelToAKeyThatMovedItDuringARun)
{
    // False tells the caller to skip the write, so a run's older level does not overwrite what a
    // key has just set. It takes both followed keys and a reading that differs from the last known
    // 800.
    const struct
    {
        bool following;
        std::optional<uint32_t> now;
        bool writes;
    } cases[] = {
        {true, 800, true},           // where its last event left it
        {true, 900, false},          // a key moved it; its event is still to come
        {true, std::nullopt, true},  // unreadable: the write tells
        {false, 900, true},          // keys are not followed: the choice is the newest
    };
    for (const auto& c : cases) {
        DeskPolicy policy;
        policy.PanelRead(800);
        policy.SetFollowing(c.following);
        EXPECT_EQ(c.writes, policy.PanelWrite(335, c.now)) << c.following << " " << c.now.value_or(0);
    }
}

TEST(DeskPolicy, SetsWhatAnIntentMoves)
{
    SCREEN panel = Monitor("P", 50, KIND_PANEL_BACKLIGHT);
    // Matches the name passed to LevelFor, which marks this record as the panel the keys act on.
    panel.backlight = "intel_backlight";
    // An empty result means nothing is written. A choice is written even at the level the screen
    // has, while a key or a step that changes nothing is not: -10 from 0 clamps to 0 and is
    // dropped.
    const struct
    {
        const char* what;
        ASKED intent;
        SCREEN screen;
        std::optional<uint32_t> expected;
    } cases[] = {
        {"a choice", {BrightnessPercent(70), INTENT_CHOSEN}, Monitor("A", 40), 70},
        {"a choice of the level it is at", {BrightnessPercent(40), INTENT_CHOSEN}, Monitor("A", 40), 40},
        {"a key", {BrightnessPercent(70), INTENT_FOLLOWED}, Monitor("A", 40), 70},
        {"a key to the level it is at: NVRAM spared", {BrightnessPercent(40), INTENT_FOLLOWED}, Monitor("A", 40), {}},
        {"a key, on the panel it came from", {BrightnessPercent(70), INTENT_FOLLOWED}, panel, {}},
        {"a choice, on the panel", {BrightnessPercent(70), INTENT_CHOSEN}, panel, 70},
        {"a step", {0, INTENT_STEPPED, 0, 10}, Monitor("A", 40), 50},
        {"a step past the end: NVRAM spared", {0, INTENT_STEPPED, 0, -10}, Monitor("A", 0), {}},
        {"a screen not read", {BrightnessPercent(70), INTENT_CHOSEN}, Monitor("A", 40, KIND_DDC, false), {}},
    };
    DeskPolicy policy;
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, policy.LevelFor(Intent(c.intent), c.screen, "intel_backlight")) << c.what;
    // One screen on its own: that one alone.
    INTENT own = ScreensIntent(1, {{"A", 70}});
    EXPECT_EQ(70u, policy.LevelFor(own, Monitor("A", 40), "intel_backlight"));
    EXPECT_EQ(std::nullopt, policy.LevelFor(own, Monitor("B", 40), "intel_backlight"));
}

// Each monitor along its curve (A's: 50:30), the desk's level moving with the
// intents as they are planned; B has none.
TEST(DeskPolicy, MovesEveryScreenAlongItsCurve)
{
    // Past 50:30 A's curve climbs 70 levels over 50. A at 30 stands for a desk of 50, so a step of
    // 10 means 60 and 30 + 10 * 70 / 50 = 44; B, without a curve, goes from 50 to 60. With the
    // desk kept at 95 the planned level stops at 100, but the screens still move from their own
    // levels to 44 and 60.
    const struct
    {
        const char* what;
        std::optional<int> kept;  // the desk's level from an earlier run
        std::vector<ASKED> intents;
        uint32_t a, b;  // the levels the last intent sets A (at 30) and B (at 50) to; 0: none
        int desk;       // the desk's level it plans to, or -1
    } cases[] = {
        {"a choice", {}, {{BrightnessPercent(80), INTENT_CHOSEN}}, 72, 80, 80},
        {"a key", {}, {{BrightnessPercent(50), INTENT_FOLLOWED}}, 0, 0, 50},  // both there already
        {"a step from the desk's level", 50, {{0, INTENT_STEPPED, 1, 10}}, 44, 60, 60},
        {"steps after a choice", {}, {{BrightnessPercent(50), INTENT_CHOSEN}, {0, INTENT_STEPPED, 1, 30}}, 72, 80, 80},
        {"a step, no level known: each from its own", {}, {{0, INTENT_STEPPED, 1, 10}}, 44, 60, -1},
        {"the desk past the top; each screen from where it is", 95, {{0, INTENT_STEPPED, 1, 10}}, 44, 60, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeskPolicy policy;
        policy.SetCurves({{"A", {"Desk", {{{50, 30}}}}}});
        if (c.kept)
            policy.SetDeskLevel(*c.kept);
        PLAN plan;
        int64_t now = 1000;
        for (const ASKED& asked : c.intents) {
            policy.Want(Intent(asked));
            plan = policy.Next(now);
            ASSERT_EQ(PLAN_RUN, plan.kind);
            policy.RunEnded(now);
            // A second between runs is longer than the pause a step waits, so Next plans it at
            // once.
            now += 1000;
        }
        EXPECT_EQ(c.desk, plan.intent.desk);
        // No level comes out as 0 here, so a row cannot tell it from a true level of 0.
        EXPECT_EQ(c.a, policy.LevelFor(plan.intent, Monitor("A", 30), "").value_or(0));
        EXPECT_EQ(c.b, policy.LevelFor(plan.intent, Monitor("B", 50), "").value_or(0));
    }
}

// Screens set on their own one after another, as a person moves one slider and
// then the next, add up while they wait; a choice for the whole desk after them wins.
TEST(DeskPolicy, AddsUpScreensSetOnTheirOwn)
{
    using LEVELS = std::map<std::string, BrightnessPercent>;
    DeskPolicy policy;
    policy.Want(ScreensIntent(1, {{"A", 30}}));
    policy.Want(ScreensIntent(2, {{"B", 40}}));
    policy.Want(ScreensIntent(3, {{"A", 35}}));
    PLAN plan = policy.Next(1000);
    // A's second setting replaces its first and B's stays, all under the newest serial, so a
    // single run covers both sliders.
    EXPECT_EQ((LEVELS{{"A", 35}, {"B", 40}}), plan.intent.screens);
    EXPECT_EQ(3u, plan.intent.serial);
    policy.RunEnded(1000);
    policy.Want(ScreensIntent(4, {{"A", 50}}));
    // A choice for the whole desk replaces the waiting single screens instead of joining them, so
    // A's 50 is dropped.
    policy.Want(INTENT{BrightnessPercent(70), INTENT_CHOSEN, 5});
    plan = policy.Next(2000);
    EXPECT_EQ("run chosen 70", Describe(plan));
    EXPECT_TRUE(plan.intent.screens.empty());
}

TEST(DeskPolicy, LooksAgainAtUnreadScreensNowAndThen)
{
    DeskPolicy policy;
    const INTENT key{BrightnessPercent(50), INTENT_FOLLOWED}, choice{BrightnessPercent(50), INTENT_CHOSEN};
    EXPECT_TRUE(policy.LooksAgain(key, 1000));
    policy.LookedAgain(false, 1000);
    // The look reported as false at 1000 holds keys off for ten seconds: 10999 is one millisecond
    // short and 11000 is enough.
    EXPECT_FALSE(policy.LooksAgain(key, 10999)) << "a bus held for good costs a held key its wait once";
    EXPECT_TRUE(policy.LooksAgain(choice, 1001)) << "a choice always looks";
    EXPECT_TRUE(policy.LooksAgain(key, 11000));
    // A look reported as true lifts that wait, so a key one millisecond later looks again.
    policy.LookedAgain(true, 11000);
    EXPECT_TRUE(policy.LooksAgain(key, 11001));
}

TEST(DeskPolicy, FindsTheScreensAfreshWhereTheDeskChanged)
{
    DeskPolicy policy;
    const INTENT choice{BrightnessPercent(50), INTENT_CHOSEN};
    SCREENS settable{{Monitor("A", 40)}}, none{{Monitor("A", 40, KIND_NONE, false)}};
    EXPECT_TRUE(policy.FindsAfresh(choice, settable)) << "the first run";
    // The same question gets another answer, because the first call noted that the screens are
    // found. Asking twice for one run would lose the first answer.
    EXPECT_FALSE(policy.FindsAfresh(choice, settable));
    EXPECT_TRUE(policy.FindsAfresh(INTENT{0, INTENT_LISTED}, settable)) << "a look";
    EXPECT_TRUE(policy.FindsAfresh(choice, none)) << "nothing settable: maybe mended since";
    policy.DeskChanged();
    EXPECT_TRUE(policy.FindsAfresh(choice, settable));
}

// The wheel's sum: each row's angle deltas added one by one, and the notches
// taken after each.
TEST(DeskPolicy, SumsTheWheel)
{
    // A notch is 120 units and Take leaves the remainder in the sum: 180 gives one notch and keeps
    // 60, which the next 60 completes. What Take returns is held to ten notches each way, so
    // INT_MIN gives -10 and INT_MAX 10.
    const struct
    {
        const char* what;
        std::vector<int> angles;
        std::vector<int> notches;
    } cases[] = {
        {"a notch each way", {120, -120}, {1, -1}},
        {"a touchpad, short of a notch and then past it", {40, 40, 40, 40}, {0, 0, 1, 0}},
        {"short of a notch, back again", {60, -60, 60}, {0, 0, 0}},
        {"what falls short stays after a notch", {180, 60}, {1, 1}},
        {"three notches in one delta", {360}, {3}},
        {"more than the whole range at once", {120 * 1000, INT_MIN, INT_MAX}, {10, -10, 10}},
    };
    for (const auto& c : cases) {
        WHEEL wheel;
        std::vector<int> notches;
        for (int angle : c.angles) {
            wheel.Add(angle);
            notches.push_back(wheel.Take());
        }
        EXPECT_EQ(c.notches, notches) << c.what;
    }
    // Notches that wait for the screens' level: ten at most.
    WHEEL waiting;
    for (int i = 0; i < 15; i++)
        waiting.Add(120);
    EXPECT_EQ(10, waiting.Take());
    EXPECT_EQ(0, waiting.Take());
}

TEST(DeskPolicy, StepsTheWheelsNotches)
{
    // A notch is 10 percent here and the target is clamped, so 95 goes to 100. The result is empty
    // where the level would not move, as with 100 and one notch up. INT_MAX times 10 does not fit
    // an int, yet that row has to land on 100.
    const struct
    {
        int from, notches;
        std::optional<int> expected;
    } cases[] = {
        {50, 1, 60},     {50, -1, 40},       {50, 3, 80},      {95, 1, 100},   {5, -1, 0},
        {100, 1, {}},    {0, -2, {}},        {50, 0, {}},      {0, 1000, 100}, {100, -1000, 0},
        {50, 1000, 100}, {50, INT_MAX, 100}, {50, INT_MIN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DeskPolicy::StepTo(c.from, c.notches, 10)) << c.from << " " << c.notches;
}

}  // namespace

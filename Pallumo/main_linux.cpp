// SPDX-License-Identifier: MIT
// pallumo: sets every screen to the percentage given as the one argument, or
// moves it by a step, silently. Where it could set none, it says why on standard error and exits
// with 1; --list shows every screen and what was left out, and why. What it
// cannot read it refuses, saying what is wrong, with exit status 2.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apply.h"
#include "command_line.h"
#include "desk_files.h"
#include "dimverta_call.h"
#include "session.h"
#include "verdicts.h"
#include "version.h"

const char usage[] = "Usage: pallumo PERCENT\n"
                     "       pallumo +STEP | -STEP\n"
                     "       pallumo --screen NAME PERCENT | +STEP | -STEP | --reset\n"
                     "       pallumo --list\n"
                     "Sets every screen to PERCENT (0 to 100, or 0% to 100%) of its brightness range:\n"
                     "monitors through DDC/CI, a laptop's panel through its backlight. +STEP and -STEP\n"
                     "(1 to 100) move every screen up or down by STEP percent of its own range, from\n"
                     "its own level: bind them to keys (\"pallumo +10\", \"pallumo -10\"). Silent, with\n"
                     "exit status 0, when every screen was set; where one was and a monitor was not,\n"
                     "one line on standard error names that monitor and why, with exit status 0; where\n"
                     "none was, the line says why, and the exit status is 1. An argument it cannot read\n"
                     "changes nothing: it says what is wrong, with exit status 2.\n"
                     "\n"
                     "Each monitor follows its own curve from the desk's level to its own, kept in\n"
                     "~/.config/dimverta/curves: a straight line until one screen is set on its own.\n"
                     "Setting one then makes a point of its curve at the desk's level, so that the\n"
                     "screens look equally bright at every level.\n"
                     "\n"
                     "  --screen NAME  that screen alone (its connector, as --list shows it, or its\n"
                     "                 name where no other screen has it); --reset forgets its curve\n"
                     "  -l, --list     list every screen, how it is reached and its level (a percentage\n"
                     "                 of its range, then the level and the range), then every bus and\n"
                     "                 backlight device left out, and why; sets nothing. Exit status 1\n"
                     "                 where no screen can be set, with the reason on standard error\n"
                     "  -h, --help     show this text\n"
                     "  -V, --version  show the version\n"
                     "\n"
                     "See pallumo(1).\n";

const char usageLine[] = "Usage: pallumo PERCENT (a whole number from 0 to 100) | +STEP | -STEP (1 to 100) | --screen "
                         "NAME LEVEL | --list | --help | --version\n";

// The listing's lines, split into their fields.
static std::vector<std::vector<std::string>> Rows(const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines) {
        rows.emplace_back();
        for (size_t from = 0, tab;; from = tab + 1) {
            tab = line.find('\t', from);
            rows.back().push_back(line.substr(from, tab - from));
            if (tab == std::string::npos)
                break;
        }
    }
    return rows;
}

// A table for a person at a terminal, as ls does: a header, and columns two
// spaces apart; the kind of each line is its table's.
static void PrintTable(const std::vector<std::string>& header, const std::vector<std::string>& lines)
{
    std::vector<std::vector<std::string>> rows = Rows(lines);
    for (std::vector<std::string>& row : rows)
        row.erase(row.begin());
    rows.insert(rows.begin(), header);
    std::vector<size_t> widths(header.size());
    for (const std::vector<std::string>& row : rows)
        for (size_t i = 0; i < row.size() && i < widths.size(); i++)
            widths[i] = std::max(widths[i], row[i].size());
    for (const std::vector<std::string>& row : rows) {
        std::string text;
        for (size_t i = 0; i < row.size(); i++)
            text += i + 1 < row.size() ? row[i] + std::string(widths[i] - row[i].size() + 2, ' ') : row[i];
        printf("%s\n", text.c_str());
    }
}

// The settings, each file that could not be read named once: they are the
// person's to mend, and left as they are.
static DESK_SETTINGS Settings()
{
    DESK_SETTINGS settings = ReadDeskSettings();
    for (const std::string& problem : settings.problems)
        fprintf(stderr, "pallumo: %s; not used, and left as it is\n", problem.c_str());
    return settings;
}

// Every screen, in the order a percentage sets them, then the laptop panel's
// bus, then what was left out: tab-separated lines, or tables on a terminal.
// Where no screen can be set, why, and 1.
static int List()
{
    DESK_SETTINGS settings = Settings();
    SCREENS screens = FindScreens();
    // A screen's curve, where one screen has one: its points, or "-" for the desk's level.
    bool curves = std::any_of(screens.items.begin(), screens.items.end(), [&settings](const SCREEN& s) {
        return IsSettable(s) && CurveOf(settings.curves, s.identity);
    });
    std::vector<std::string> lines[3];  // the screens, the panel's bus, the rest
    for (const SCREEN& screen : screens.items) {
        std::string line = ListingLine(screen);
        if (IsSettable(screen) && curves) {
            std::string points;
            if (const CURVE* curve = CurveOf(settings.curves, screen.identity))
                for (const CURVE_POINT& point : curve->points)
                    points +=
                        (points.empty() ? "" : " ") + std::to_string(point.desk) + ':' + std::to_string(point.screen);
            line += '\t' + (points.empty() ? std::string("-") : points);
        }
        lines[IsSettable(screen) ? 0 : line.rfind("panel-bus\t", 0) == 0 ? 1 : 2].push_back(line);
    }
    if (isatty(STDOUT_FILENO)) {
        std::vector<std::string> header = {"SCREEN", "CONNECTOR", "ROUTE", "BRIGHTNESS", "LEVEL", "MINIMUM", "MAXIMUM"};
        if (curves)
            header.push_back("CURVE");
        if (!lines[0].empty())
            PrintTable(header, lines[0]);
        if (!lines[1].empty()) {
            printf("%s", lines[0].empty() ? "" : "\n");
            PrintTable({"PANEL'S BUS", "CONNECTOR", "ROUTE", "ADAPTER", "WHY"}, lines[1]);
        }
        if (!lines[2].empty()) {
            printf("%s", lines[0].empty() && lines[1].empty() ? "" : "\n");
            PrintTable({"LEFT OUT", "CONNECTOR", "ROUTE", "ADAPTER", "WHY"}, lines[2]);
        }
    } else {
        for (const std::vector<std::string>& group : lines)
            for (const std::string& line : group)
                printf("%s\n", line.c_str());
    }
    std::string cause = NoScreenCause(screens);
    if (cause.empty())
        return 0;
    fprintf(stderr, "pallumo: no screen can be set. %s\n", cause.c_str());
    return 1;
}

// Where no screen was set: why, and 1. Where some were and a monitor was not:
// which and why, and 0, as the run did what it could.
static int Told(const DIMVERTA_ANSWER& told)
{
    if (told.nothingSet.empty()) {
        if (!told.notSet.empty())
            fprintf(stderr, "pallumo: %s\n", told.notSet.c_str());
        return 0;
    }
    fprintf(stderr, "pallumo: no screen was set. %s\n", told.nothingSet.c_str());
    return 1;
}

// What our own run tells, in dimverta's words.
static DIMVERTA_ANSWER Answer(const std::string& cause, const SCREENS& screens)
{
    return DIMVERTA_ANSWER{cause, cause.empty() ? NotSetText(screens) : std::string()};
}

static void KeepLevel(const DESK_SETTINGS& settings, int level)
{
    std::string problem;
    if (settings.levelWritable && !KeepDeskLevel(level, &problem))
        fprintf(stderr, "pallumo: %s\n", problem.c_str());
}

// The desk's level the screens are at, where none was kept: the mean of where
// each is on its curve.
static int DeskLevelOf(const SCREENS& screens, const CURVES& curves)
{
    int sum = 0, count = 0;
    for (const SCREEN& screen : screens.items) {
        if (!IsSettable(screen))
            continue;
        int percent = int(LevelPercent(screen.current, screen.minimum, screen.maximum));
        const CURVE* curve = CurveOf(curves, screen.identity);
        sum += curve ? CurveDesk(*curve, percent, percent) : percent;
        count++;
    }
    return count ? (sum + count / 2) / count : 0;
}

// Through dimverta where it runs; else a run of our own, every screen along its curve.
static int Set(BrightnessPercent percent)
{
    if (std::optional<DIMVERTA_ANSWER> told = AskDimvertaToSet(percent))
        return Told(*told);
    DESK_SETTINGS settings = Settings();
    SCREENS screens = ApplyDeskLevel(settings.curves, int(percent));
    std::string cause = NothingSetCause(screens);
    if (cause.empty())
        KeepLevel(settings, int(percent));
    return Told(Answer(cause, screens));
}

// A screen already at the end a step goes to is where it was asked to be.
static int Step(int step)
{
    if (std::optional<DIMVERTA_ANSWER> told = AskDimvertaToStep(step))
        return Told(*told);
    DESK_SETTINGS settings = Settings();
    SCREENS screens = ApplyDeskStep(settings.curves, step, settings.level);
    bool reached =
        std::any_of(screens.items.begin(), screens.items.end(), [](const SCREEN& s) { return IsSettable(s); });
    if (reached)
        KeepLevel(settings,
                  settings.level ? std::clamp(*settings.level + step, 0, 100) : DeskLevelOf(screens, settings.curves));
    return Told(Answer(reached ? std::string() : NothingSetCause(screens), screens));
}

// The screens there are, for a name that named none or several.
static std::string ScreensThere(const SCREENS& screens)
{
    std::string there;
    for (const SCREEN& screen : screens.items) {
        if (!IsSettable(screen))
            continue;
        std::string name = Narrow(screen.name);
        there += (there.empty() ? "" : ", ") + (screen.connector.empty() ? name : screen.connector + " (" + name + ")");
    }
    return there.empty() ? "none can be set" : there;
}

// One screen alone, touching no other: to a percentage, by a step of its own
// range, or back to the desk's level with its curve forgotten. Where the desk's
// level is known (or found), the new percentage is a point of its curve there.
static int SetScreen(const PALLUMO_COMMAND& command)
{
    DESK_SETTINGS settings = Settings();
    std::string problem, told;
    int status = 0;
    SCREEN chosen;
    ApplyLevels([&](const SCREENS& screens) {
        std::vector<std::optional<uint32_t>> levels(screens.items.size());
        std::vector<size_t> named = NamedScreens(screens, command.screen);
        std::string shown = Narrow(command.screen);
        if (named.size() != 1) {
            told = (named.empty() ? "no screen '" + shown + "'; the screens: "
                                  : "'" + shown + "' names " + std::to_string(named.size()) +
                                        " screens: give its connector. The screens: ") +
                   ScreensThere(screens);
            status = 2;
            return levels;
        }
        const SCREEN& screen = screens.items[named[0]];
        if (!IsSettable(screen)) {
            told = "no screen was set. " + NothingSetCause(SCREENS{{screen}});
            status = 1;
            return levels;
        }
        chosen = screen;
        const CURVE* curve = CurveOf(settings.curves, screen.identity);
        int percent = int(LevelPercent(screen.current, screen.minimum, screen.maximum));
        int desk = settings.level.value_or(curve ? CurveDesk(*curve, percent, percent) : percent);
        uint32_t level;
        if (command.action == ACTION_SCREEN_RESET)
            level = MapPercentToBrightness(BrightnessPercent(desk), screen.minimum, screen.maximum);
        else if (command.action == ACTION_SCREEN_STEP)
            level = StepLevel(screen.current, screen.minimum, screen.maximum, command.step);
        else
            level = MapPercentToBrightness(command.percent, screen.minimum, screen.maximum);
        levels[named[0]] = level;
        if (!IsCurveIdentity(screen.identity) || !settings.curvesWritable)
            return levels;  // set, and not kept: said once already, or a name no file holds
        int point = command.action == ACTION_SCREEN_SET ? int(command.percent)
                                                        : int(LevelPercent(level, screen.minimum, screen.maximum));
        if (!ChangeCurves(
                [&](CURVES& curves) {
                    if (command.action == ACTION_SCREEN_RESET) {
                        curves.erase(screen.identity);
                        return;
                    }
                    MONITOR_CURVE& monitor = curves[screen.identity];
                    monitor.name = screen.name;
                    AddCurvePoint(monitor.curve, desk, point);
                },
                &problem))
            fprintf(stderr, "pallumo: %s\n", problem.c_str());
        return levels;
    });
    if (!told.empty()) {
        fprintf(stderr, "pallumo: %s\n", told.c_str());
        return status;
    }
    return 0;
}

int main(int argc, char** argv)
{
    PALLUMO_COMMAND command = ParseCommandLine(argc, argv);
    int status;
    switch (command.action) {
    case ACTION_SET:
        status = Set(command.percent);
        EndRuns();
        return status;
    case ACTION_STEP:
        status = Step(command.step);
        EndRuns();
        return status;
    case ACTION_LIST:
        status = List();
        EndRuns();
        return status;
    case ACTION_SCREEN_SET:
    case ACTION_SCREEN_STEP:
    case ACTION_SCREEN_RESET:
        status = SetScreen(command);
        EndRuns();
        return status;
    case ACTION_HELP:
        fputs(usage, stdout);
        return 0;
    case ACTION_VERSION:
        fputs("pallumo " VERSION_RELEASE "\n", stdout);
        return 0;
    case ACTION_USAGE:
        break;
    }
    fprintf(stderr, "pallumo: %s\n%sTry 'pallumo --help'.\n", command.problem.c_str(), usageLine);
    return 2;
}

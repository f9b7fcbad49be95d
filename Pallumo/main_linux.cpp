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
#include "dimverta_call.h"
#include "session.h"
#include "verdicts.h"
#include "version.h"

const char usage[] = "Usage: pallumo PERCENT\n"
                     "       pallumo +STEP | -STEP\n"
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
                     "  -l, --list     list every screen, how it is reached and its level (a percentage\n"
                     "                 of its range, then the level and the range), then every bus and\n"
                     "                 backlight device left out, and why; sets nothing. Exit status 1\n"
                     "                 where no screen can be set, with the reason on standard error\n"
                     "  -h, --help     show this text\n"
                     "  -V, --version  show the version\n"
                     "\n"
                     "See pallumo(1).\n";

const char usageLine[] =
    "Usage: pallumo PERCENT (a whole number from 0 to 100) | +STEP | -STEP (1 to 100) | --list | --help | --version\n";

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

// Every screen, in the order a percentage sets them, then the laptop panel's
// bus, then what was left out: tab-separated lines, or tables on a terminal.
// Where no screen can be set, why, and 1.
static int List()
{
    SCREENS screens = FindScreens();
    std::vector<std::string> lines[3];  // the screens, the panel's bus, the rest
    for (const SCREEN& screen : screens.items) {
        std::string line = ListingLine(screen);
        lines[IsSettable(screen) ? 0 : line.rfind("panel-bus\t", 0) == 0 ? 1 : 2].push_back(line);
    }
    if (isatty(STDOUT_FILENO)) {
        if (!lines[0].empty())
            PrintTable({"SCREEN", "CONNECTOR", "ROUTE", "BRIGHTNESS", "LEVEL", "MINIMUM", "MAXIMUM"}, lines[0]);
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

// Through dimverta where it runs; else a run of our own.
static int Set(BrightnessPercent percent)
{
    if (std::optional<DIMVERTA_ANSWER> told = AskDimvertaToSet(percent))
        return Told(*told);
    SCREENS screens = ApplyPercent(percent);
    return Told(Answer(NothingSetCause(screens), screens));
}

// A screen already at the end a step goes to is where it was asked to be.
static int Step(int step)
{
    if (std::optional<DIMVERTA_ANSWER> told = AskDimvertaToStep(step))
        return Told(*told);
    SCREENS screens = ApplyStep(step);
    bool reached =
        std::any_of(screens.items.begin(), screens.items.end(), [](const SCREEN& s) { return IsSettable(s); });
    return Told(Answer(reached ? std::string() : NothingSetCause(screens), screens));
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

// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "command_line.h"

#include <vector>

namespace {

// pallumo's command line with these arguments after the program's name.
PALLUMO_COMMAND Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "pallumo");
    arguments.push_back(nullptr);
    return ParseCommandLine(int(arguments.size() - 1), arguments.data());
}

TEST(ParseCommandLine, TakesALevelOrAnOptionAndRefusesTheRest)
{
    const struct
    {
        std::vector<const char*> arguments;
        PALLUMO_ACTION action;
        unsigned percent;
        int step = 0;
    } cases[] = {
        {{"70"}, ACTION_SET, 70},
        {{"0"}, ACTION_SET, 0},
        {{"100"}, ACTION_SET, 100},
        {{"70%"}, ACTION_SET, 70},
        {{"0%"}, ACTION_SET, 0},
        {{"007"}, ACTION_SET, 7},
        {{"-l"}, ACTION_LIST, 0},
        {{"--list"}, ACTION_LIST, 0},
        {{"-h"}, ACTION_HELP, 0},
        {{"--help"}, ACTION_HELP, 0},
        {{"-V"}, ACTION_VERSION, 0},
        {{"--version"}, ACTION_VERSION, 0},
        // Refused: the usage line, and no screen touched.
        {{}, ACTION_USAGE, 0},
        {{"50", "60"}, ACTION_USAGE, 0},
        {{"--list", "70"}, ACTION_USAGE, 0},
        {{""}, ACTION_USAGE, 0},
        {{"%"}, ACTION_USAGE, 0},
        {{"abc"}, ACTION_USAGE, 0},
        {{"75abc"}, ACTION_USAGE, 0},
        {{"7O"}, ACTION_USAGE, 0},
        {{"101"}, ACTION_USAGE, 0},
        {{"1000"}, ACTION_USAGE, 0},
        {{"4294967366"}, ACTION_USAGE, 0},  // 70 past 2^32
        {{"-5"}, ACTION_STEP, 0, -5},
        {{"+5"}, ACTION_STEP, 0, 5},
        {{"+10%"}, ACTION_STEP, 0, 10},
        {{"-100"}, ACTION_STEP, 0, -100},
        {{"+100%"}, ACTION_STEP, 0, 100},
        {{"+0"}, ACTION_USAGE, 0},
        {{"-0%"}, ACTION_USAGE, 0},
        {{"+101"}, ACTION_USAGE, 0},
        {{"+"}, ACTION_USAGE, 0},
        {{"-"}, ACTION_USAGE, 0},
        {{"++5"}, ACTION_USAGE, 0},
        {{"+-5"}, ACTION_USAGE, 0},
        {{"+ 5"}, ACTION_USAGE, 0},
        {{"-5", "-5"}, ACTION_USAGE, 0},
        {{" 30"}, ACTION_USAGE, 0},
        {{"30 "}, ACTION_USAGE, 0},
        {{"70%%"}, ACTION_USAGE, 0},
        {{"7.5"}, ACTION_USAGE, 0},
        {{"\xef\xbc\x97\xef\xbc\x90"}, ACTION_USAGE, 0},  // fullwidth 70
        {{"--lst"}, ACTION_USAGE, 0},
        {{"-v"}, ACTION_USAGE, 0},
        {{"--"}, ACTION_USAGE, 0},
    };
    for (const auto& c : cases) {
        PALLUMO_COMMAND command = Parse(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(c.action, command.action) << shown;
        EXPECT_EQ(c.percent, command.percent) << shown;
        EXPECT_EQ(c.step, command.action == ACTION_STEP ? command.step : 0) << shown;
    }
}

TEST(ParseCommandLine, SaysWhatIsWrongAsGnuProgramsDo)
{
    const struct
    {
        std::vector<const char*> arguments;
        const char* problem;
    } cases[] = {
        {{}, "missing operand"},
        {{"50", "60"}, "extra operand '60'"},
        {{"--list", "\x1b[2J"}, "extra operand '?[2J'"},
        {{"--lst"}, "unrecognized option '--lst'"},
        {{"--"}, "unrecognized option '--'"},
        {{"-x"}, "invalid option -- 'x'"},
        {{"-v"}, "invalid option -- 'v'"},
        {{"-lx"}, "invalid option -- 'x'"},
        {{"-lh"}, "'-lh': one option at a time"},
        {{"7O"}, "'7O' is not a whole number from 0 to 100"},
        {{"101"}, "'101' is not a whole number from 0 to 100"},
        {{""}, "'' is not a whole number from 0 to 100"},
        {{"7.5"}, "'7.5' is not a whole number from 0 to 100"},
        {{"+0"}, "'+0' is not a step: + or - and a whole number from 1 to 100"},
        {{"-101"}, "'-101' is not a step: + or - and a whole number from 1 to 100"},
        {{"+"}, "'+' is not a step: + or - and a whole number from 1 to 100"},
        {{"++5"}, "'++5' is not a step: + or - and a whole number from 1 to 100"},
        {{"-"}, "'-' is not a whole number from 0 to 100"},
        // Control characters reach no terminal: C0, DEL and UTF-8's C1 (CSI) as '?'; other UTF-8 is kept.
        {{"\x1b]0;x\x07"}, "'?]0;x?' is not a whole number from 0 to 100"},
        {{"7\x7f\xc2\x9b"
          "2J"},
         "'7??2J' is not a whole number from 0 to 100"},
        {{"\xef\xbc\x97\xef\xbc\x90"}, "'\xef\xbc\x97\xef\xbc\x90' is not a whole number from 0 to 100"},
    };
    for (const auto& c : cases) {
        PALLUMO_COMMAND command = Parse(c.arguments);
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(ACTION_USAGE, command.action) << shown;
        EXPECT_EQ(c.problem, command.problem) << shown;
    }
}

TEST(ParseCommandLine, TakesOneScreenAlone)
{
    const struct
    {
        std::vector<const char*> arguments;
        PALLUMO_ACTION action;
        const char* screen;
        unsigned percent;
        int step;
        const char* problem;
    } cases[] = {
        {{"--screen", "DP-2", "30"}, ACTION_SCREEN_SET, "DP-2", 30, 0, ""},
        {{"--screen=DP-2", "30%"}, ACTION_SCREEN_SET, "DP-2", 30, 0, ""},
        {{"--screen", "Studio Screen", "+5"}, ACTION_SCREEN_STEP, "Studio Screen", 0, 5, ""},
        {{"--screen", "DP-2", "-100"}, ACTION_SCREEN_STEP, "DP-2", 0, -100, ""},
        {{"--screen", "DP-2", "--reset"}, ACTION_SCREEN_RESET, "DP-2", 0, 0, ""},
        {{"--screen", "--reset", "--reset"}, ACTION_SCREEN_RESET, "--reset", 0, 0, ""},  // a name, then the option
        {{"--screen"}, ACTION_USAGE, "", 0, 0, "option '--screen' requires a screen's connector or name"},
        {{"--screen="}, ACTION_USAGE, "", 0, 0, "option '--screen' requires a screen's connector or name"},
        {{"--screen", "DP-2"}, ACTION_USAGE, "DP-2", 0, 0, "missing level after '--screen DP-2'"},
        {{"--screen", "[2J"}, ACTION_USAGE, "[2J", 0, 0, "missing level after '--screen ?[2J'"},
        {{"--screen", "DP-2", "30", "40"}, ACTION_USAGE, "DP-2", 0, 0, "extra operand '40'"},
        {{"--screen", "DP-2", "101"}, ACTION_USAGE, "DP-2", 0, 0, "'101' is not a whole number from 0 to 100"},
        {{"--screen", "DP-2", "--rest"}, ACTION_USAGE, "DP-2", 0, 0, "unrecognized option '--rest'"},
        {{"30", "--screen", "DP-2"}, ACTION_USAGE, "", 0, 0, "extra operand '--screen'"},
    };
    for (const auto& c : cases) {
        PALLUMO_COMMAND command = Parse(c.arguments);
        std::string shown = c.arguments[0] + std::string(" ") + (c.arguments.size() > 1 ? c.arguments[1] : "");
        EXPECT_EQ(c.action, command.action) << shown;
        EXPECT_EQ(c.screen, command.screen) << shown;
        EXPECT_EQ(c.percent, command.action == ACTION_SCREEN_SET ? command.percent : 0) << shown;
        EXPECT_EQ(c.step, command.action == ACTION_SCREEN_STEP ? command.step : 0) << shown;
        EXPECT_EQ(c.problem, command.problem) << shown;
    }
}

}  // namespace

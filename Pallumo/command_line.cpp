// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cstring>

namespace {

bool IsOption(const char* argument, const char* shortName, const char* longName)
{
    return strcmp(argument, shortName) == 0 || strcmp(argument, longName) == 0;
}

// "0" to "100", "%" after it if wished. No blank, other digits or sign: a
// leading "+" or "-" is a step, which a level is not.
bool ParsePercent(const char* argument, unsigned* percent)
{
    size_t length = strlen(argument);
    if (length > 0 && argument[length - 1] == '%')
        length--;
    // Counted without the "%": a lone "%" is refused, and three digits keep value at 999 or less,
    // so it cannot overflow. "007" passes as 7, "0070" does not.
    if (length == 0 || length > 3)
        return false;
    unsigned value = 0;
    for (size_t i = 0; i < length; i++) {
        if (argument[i] < '0' || argument[i] > '9')
            return false;
        value = value * 10 + unsigned(argument[i] - '0');
    }
    // Refused before percent is written, so the caller's value stays as it was: "101" leaves
    // command.percent at 0.
    if (value > 100)
        return false;
    *percent = value;
    return true;
}

// "+N" or "-N", N from 1 to 100, "%" after it if wished.
bool ParseStep(const char* argument, int* step)
{
    unsigned percent;
    if ((argument[0] != '+' && argument[0] != '-') || !ParsePercent(argument + 1, &percent) || percent == 0)
        return false;
    *step = argument[0] == '+' ? int(percent) : -int(percent);
    return true;
}

// The argument as the message quotes it: it goes to a terminal, where control
// characters (C0, DEL, and C1 as UTF-8 writes them) would be obeyed.
std::string Shown(const char* argument)
{
    std::string shown;
    for (const char* c = argument; *c; c++) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte == 0xC2 && static_cast<unsigned char>(c[1]) >= 0x80 && static_cast<unsigned char>(c[1]) < 0xA0) {
            shown += '?';
            c++;
        } else {
            shown += byte < 0x20 || byte == 0x7F ? '?' : char(byte);
        }
    }
    return shown;
}

// What is wrong with an argument that is neither an option nor a level.
std::string Problem(const char* argument)
{
    std::string shown = Shown(argument);
    if (strncmp(argument, "--", 2) == 0)
        return "unrecognized option '" + shown + "'";
    if (argument[0] == '+' || (argument[0] == '-' && argument[1] >= '0' && argument[1] <= '9'))
        return "'" + shown + "' is not a step: + or - and a whole number from 1 to 100";
    if (argument[0] == '-' && argument[1]) {
        // As getopt names it: the first letter that is no option.
        const char* letter = argument + 1 + strspn(argument + 1, "lhV");
        if (!*letter)
            return "'" + shown + "': one option at a time";
        return "invalid option -- '" + Shown(std::string(1, *letter).c_str()) + "'";
    }
    return "'" + shown + "' is not a whole number from 0 to 100";
}

// "--screen NAME", or "--screen=NAME", then what to do with it.
PALLUMO_COMMAND ParseScreen(int argc, const char* const* argv)
{
    PALLUMO_COMMAND command{ACTION_USAGE, 0, 0, std::string(), std::string()};
    int next = 2;
    if (strncmp(argv[1], "--screen=", 9) == 0) {
        command.screen = argv[1] + 9;
    } else if (argc > 2) {
        command.screen = argv[2];
        next = 3;
    }
    if (command.screen.empty()) {
        command.problem = "option '--screen' requires a screen's connector or name";
        return command;
    }
    if (argc <= next) {
        command.problem = "missing level after '--screen " + Shown(command.screen.c_str()) + "'";
        return command;
    }
    if (argc > next + 1) {
        command.problem = "extra operand '" + Shown(argv[next + 1]) + "'";
        return command;
    }
    const char* argument = argv[next];
    if (strcmp(argument, "--reset") == 0)
        command.action = ACTION_SCREEN_RESET;
    else if (ParsePercent(argument, &command.percent))
        command.action = ACTION_SCREEN_SET;
    else if (ParseStep(argument, &command.step))
        command.action = ACTION_SCREEN_STEP;
    else
        command.problem = Problem(argument);
    return command;
}

}  // namespace

PALLUMO_COMMAND ParseCommandLine(int argc, const char* const* argv)
{
    PALLUMO_COMMAND command{ACTION_USAGE, 0, 0, std::string(), std::string()};
    if (argc >= 2 && (strcmp(argv[1], "--screen") == 0 || strncmp(argv[1], "--screen=", 9) == 0))
        return ParseScreen(argc, argv);
    if (argc < 2) {
        command.problem = "missing operand";
        return command;
    }
    if (argc > 2) {
        command.problem = "extra operand '" + Shown(argv[2]) + "'";
        return command;
    }
    const char* argument = argv[1];
    if (IsOption(argument, "-h", "--help"))
        command.action = ACTION_HELP;
    else if (IsOption(argument, "-V", "--version"))
        command.action = ACTION_VERSION;
    else if (IsOption(argument, "-l", "--list"))
        command.action = ACTION_LIST;
    else if (ParsePercent(argument, &command.percent))
        command.action = ACTION_SET;
    else if (ParseStep(argument, &command.step))
        command.action = ACTION_STEP;
    else
        command.problem = Problem(argument);
    return command;
}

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
    if (length == 0 || length > 3)
        return false;
    unsigned value = 0;
    for (size_t i = 0; i < length; i++) {
        if (argument[i] < '0' || argument[i] > '9')
            return false;
        value = value * 10 + unsigned(argument[i] - '0');
    }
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

}  // namespace

PALLUMO_COMMAND ParseCommandLine(int argc, const char* const* argv)
{
    PALLUMO_COMMAND command{ACTION_USAGE, 0, 0};
    if (argc != 2)
        return command;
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
    return command;
}

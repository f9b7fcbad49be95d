// SPDX-License-Identifier: MIT
// pallumo: sets every screen to the percentage given as the one argument,
// silently. Where it could set none, it says why on standard error and exits
// with 1; --list shows every screen and what was left out, and why.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "brightness_core.h"
#include "percent_argument.h"
#include "screens.h"
#include "version.h"

// The argument as the user's locale encodes it. Decoding stops at the first byte
// sequence that is no character there, as the number stops at the first non-digit.
static std::wstring WideFromLocale(const char* text)
{
    std::wstring wide;
    std::mbstate_t state{};
    size_t left = strlen(text);
    while (left) {
        wchar_t c;
        size_t used = mbrtowc(&c, text, left, &state);
        if (used == 0 || used > left)
            break;
        wide += c;
        text += used;
        left -= used;
    }
    return wide;
}

const char usage[] = "Usage: pallumo PERCENT\n"
                     "       pallumo --list\n"
                     "Sets every screen to PERCENT of its brightness range: monitors through DDC/CI,\n"
                     "a laptop's panel through its backlight. Silent, with exit status 0, when at\n"
                     "least one screen was set; else one line on standard error says why, and the\n"
                     "exit status is 1. Without exactly one argument: every screen to its minimum.\n"
                     "\n"
                     "  -l, --list     list every screen, how it is reached and its level, then\n"
                     "                 every bus and backlight device left out, and why; sets nothing\n"
                     "  -h, --help     show this text\n"
                     "  -V, --version  show the version\n"
                     "\n"
                     "See pallumo(1).\n";

// Every screen, in the order a percentage sets them, then what was left out.
static void List()
{
    SCREENS screens = FindScreens();
    for (bool settable : {true, false})
        for (const SCREEN& screen : screens.items)
            if (IsSettable(screen) == settable)
                printf("%s\n", ListingLine(screen).c_str());
}

// The usual options of a Linux command, as its only argument; anything else is
// the percentage, as on Windows.
static bool AnswerOption(const char* argument)
{
    auto is = [argument](const char* shortName, const char* longName) {
        return strcmp(argument, shortName) == 0 || strcmp(argument, longName) == 0;
    };
    if (is("-h", "--help"))
        fputs(usage, stdout);
    else if (is("-V", "--version"))
        fputs("pallumo " VERSION_RELEASE "\n", stdout);
    else if (is("-l", "--list"))
        List();
    else
        return false;
    return true;
}

int main(int argc, char** argv)
{
    setlocale(LC_CTYPE, "");
    if (argc == 2 && AnswerOption(argv[1]))
        return 0;
    BrightnessPercent percent = argc == 2 ? PercentFromArgument(WideFromLocale(argv[1]).c_str()) : 0;
    std::string cause = NothingSetCause(ApplyBrightnessPercentToScreens(percent));
    if (cause.empty())
        return 0;
    fprintf(stderr,
            "pallumo: no screen was set. %s \"pallumo --list\" lists every screen, and why each was left out.\n",
            cause.c_str());
    return 1;
}

// pallumo: sets every monitor to the percentage given as the one argument. It
// writes nothing and always exits with 0.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "brightness_core.h"
#include "percent_argument.h"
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

// The usual options of a Linux command, as its only argument; anything else is
// the percentage, as on Windows.
static bool AnswerOption(const char* argument)
{
    if (strcmp(argument, "--help") == 0) {
        fputs("Usage: pallumo PERCENT\n"
              "Sets every monitor to PERCENT of its brightness range, through DDC/CI, and\n"
              "exits with status 0, silently. Without exactly one argument: the minimum.\n"
              "\n"
              "  --help     show this text\n"
              "  --version  show the version\n"
              "\n"
              "If nothing changes: ls -l /dev/i2c-* shows whether the display buses are\n"
              "there (else: sudo modprobe i2c-dev), and getfacl /dev/i2c-N whether you may\n"
              "use one. See pallumo(1).\n",
              stdout);
        return true;
    }
    if (strcmp(argument, "--version") == 0) {
        fputs("pallumo " VERSION_RELEASE "\n", stdout);
        return true;
    }
    return false;
}

int main(int argc, char** argv)
{
    setlocale(LC_CTYPE, "");
    if (argc == 2 && AnswerOption(argv[1]))
        return 0;
    BrightnessPercent percent = argc == 2 ? PercentFromArgument(WideFromLocale(argv[1]).c_str()) : 0;
    ApplyBrightnessPercent(percent);
    return 0;
}

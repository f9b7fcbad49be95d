// pallumo: sets every monitor to the percentage given as the one argument. It
// writes nothing and always exits with 0.
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "brightness_core.h"
#include "percent_argument.h"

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

int main(int argc, char** argv)
{
    setlocale(LC_CTYPE, "");
    BrightnessPercent percent = argc == 2 ? PercentFromArgument(WideFromLocale(argv[1]).c_str()) : 0;
    ApplyBrightnessPercent(percent);
    return 0;
}

// SPDX-License-Identifier: MIT
// Linux programs have no debugger output: the lines go to standard error, as
// UTF-8, one write per call.
#include <windows.h>

#include <unistd.h>

#include <string>

namespace {

void AppendUtf8(std::string& text, uint32_t c)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form, so U+FFFD stands in and the output
    // stays valid.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        // The shift binds tighter than the OR: U+00E9 gives C0|03 = C3, then 80|29 = A9.
        text += char(0xC0 | c >> 6);
        text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += char(0xE0 | c >> 12);
        text += char(0x80 | (c >> 6 & 0x3F));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | c >> 18);
        text += char(0x80 | (c >> 12 & 0x3F));
        text += char(0x80 | (c >> 6 & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

void WINAPI OutputDebugStringW(LPCWSTR text)
{
    std::string utf8;
    // A wchar_t holds a whole code point on Linux, so no surrogate pairs are joined; text must be
    // non-null and zero-terminated.
    for (; *text; text++)
        AppendUtf8(utf8, uint32_t(*text));
    const char* next = utf8.data();
    size_t left = utf8.size();
    while (left) {
        ssize_t written = write(STDERR_FILENO, next, left);
        // An error drops the rest, so a closed standard error cannot keep the loop running.
        if (written <= 0)
            break;
        next += written;
        left -= size_t(written);
    }
}

// SPDX-License-Identifier: MIT
// Text for tool output: printable ASCII as is, \\ \" \r \n \t escaped as in C,
// anything else as \uXXXX, so that a record stays on one line and exact.
#pragma once

#include <cstdio>
#include <string>

inline std::string EscapeText(const wchar_t* text, size_t length)
{
    std::string escaped;
    for (size_t i = 0; i < length; i++) {
        wchar_t c = text[i];
        char code[8];
        if (c == L'\\' || c == L'"')
            escaped += '\\', escaped += char(c);
        else if (c == L'\r')
            escaped += "\\r";
        else if (c == L'\n')
            escaped += "\\n";
        else if (c == L'\t')
            escaped += "\\t";
        else if (c >= 0x20 && c < 0x7F)
            escaped += char(c);
        else
            snprintf(code, sizeof(code), "\\u%04X", unsigned(c)), escaped += code;
    }
    return escaped;
}

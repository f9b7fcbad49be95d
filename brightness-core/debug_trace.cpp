// SPDX-License-Identifier: MIT
#include "brightness_core.h"

#include <cstdarg>
#include <cwchar>

// Formats into a zeroed 256-character stack buffer, then sends the text and the line ending as
// separate writes.
void DebugTrace(const wchar_t* format, ...)
{
    wchar_t debug[256] = {};
    va_list args;
    va_start(args, format);
    vswprintf(debug, 256, format, args);
    va_end(args);
    OutputDebugStringW(debug);
    OutputDebugStringW(L"\r\n");
}

// SPDX-License-Identifier: MIT
// What msvcrt's wcstoul reads of single characters, each given by its code
// point in hexadecimal (a pair of UTF-16 surrogates beyond the BMP): a line
// "U+XXXX VALUE" where it reads a digit, "U+XXXX -" where it reads none.
#include <windows.h>

#include <cstdio>
#include <cwchar>

typedef unsigned long(__cdecl* WCSTOUL)(const wchar_t*, wchar_t**, int);

int wmain(int argc, wchar_t** argv)
{
    auto platform =
        reinterpret_cast<WCSTOUL>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"msvcrt.dll"), "wcstoul")));
    if (!platform) {
        printf("msvcrt.dll has no wcstoul\n");
        return 2;
    }
    for (int i = 1; i < argc; i++) {
        unsigned long codePoint = wcstoul(argv[i], nullptr, 16);
        wchar_t text[3] = {};
        if (codePoint > 0xFFFF) {
            text[0] = wchar_t(0xD800 + ((codePoint - 0x10000) >> 10));
            text[1] = wchar_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            text[0] = wchar_t(codePoint);
        }
        wchar_t* end;
        unsigned long value = platform(text, &end, 10);
        if (end == text)
            printf("U+%04lX -\n", codePoint);
        else
            printf("U+%04lX %lu\n", codePoint, value);
    }
    return 0;
}

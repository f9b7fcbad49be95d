// SPDX-License-Identifier: MIT
// The few Win32 types and calls the brightness core uses, for building it where
// Windows is absent. The build picks who provides the calls: the Linux monitors
// (linux/monitors.cpp) or, for the unit tests, simulated ones.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef void* HANDLE;
typedef wchar_t WCHAR;
typedef const wchar_t* LPCWSTR;
typedef intptr_t LPARAM;
typedef struct HMONITOR__* HMONITOR;
typedef struct HDC__* HDC;
typedef struct tagRECT
{
    long left, top, right, bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

#define TRUE  1
#define FALSE 0
#define WINAPI
#define CALLBACK

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT clipRect, MONITORENUMPROC callback, LPARAM data);
void WINAPI OutputDebugStringW(LPCWSTR text);

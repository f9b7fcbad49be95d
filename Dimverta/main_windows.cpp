// SPDX-License-Identifier: MIT
// Dimverta: a tray application that sets every monitor's brightness from the
// notification-area icon's menu.
#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>

#include <cwchar>

#include "brightness_core.h"
#include "resource.h"
#include "texts.h"

#define WM_TRAYICON    (WM_APP + 1)
#define MAX_LOADSTRING 100

// The record's full size for the platform version built for.
static_assert(sizeof(NOTIFYICONDATAW) == (sizeof(void*) == 4 ? 956 : 976), "NOTIFYICONDATAW size");

static HINSTANCE instanceHandle;
static WCHAR title[MAX_LOADSTRING];
static WCHAR windowClass[MAX_LOADSTRING];
static NOTIFYICONDATAW TrayIconData;
static UINT taskbarCreatedMessage;
static HWND aboutDialog;  // while the About box is open

ATOM RegisterMainWindowClass(HINSTANCE instance);
BOOL CreateMainWindow(HINSTANCE instance, int showCommand);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

int WinEntry(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    LoadStringW(instance, IDS_APP_TITLE, title, MAX_LOADSTRING);
    LoadStringW(instance, IDC_DIMVERTA, windowClass, MAX_LOADSTRING);
    RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance, showCommand))
        return 0;

    HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_DIMVERTA));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) {
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return int(msg.wParam);
}

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    return WinEntry(instance, previousInstance, commandLine, showCommand);
}

ATOM RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wcex = {};
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = MainWindowProc;
    wcex.hInstance = instance;
    wcex.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DIMVERTA));
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wcex.lpszMenuName = MAKEINTRESOURCEW(IDC_DIMVERTA);
    wcex.lpszClassName = windowClass;
    wcex.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    return RegisterClassExW(&wcex);
}

static void AddTrayIcon()
{
    Shell_NotifyIconW(NIM_ADD, &TrayIconData);
}

BOOL CreateMainWindow(HINSTANCE instance, int showCommand)
{
    instanceHandle = instance;
    HWND window = CreateWindowExW(0, windowClass, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return FALSE;

    TrayIconData.cbSize = sizeof(TrayIconData);
    TrayIconData.hWnd = window;
    TrayIconData.uID = IDI_SMALL;
    TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    TrayIconData.uCallbackMessage = WM_TRAYICON;
    TrayIconData.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    wcsncpy(TrayIconData.szTip, WIDE_TEXT(TEXT_TRAY_TIP), ARRAYSIZE(TrayIconData.szTip) - 1);
    // Explorer announces a new notification area with this message; the icon is
    // added again then, also when this first add failed for want of one.
    taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
    // Run elevated, the window hears Explorer's announcement only if it lets it
    // through User Interface Privilege Isolation.
    ChangeWindowMessageFilterEx(window, taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
    AddTrayIcon();

    ShowWindow(window, showCommand);
    UpdateWindow(window);
    return TRUE;
}

static void ShowTrayMenu(HWND window)
{
    // Where the click was, if the cursor cannot be read now (the input desktop is not ours).
    POINT lpClickPoint;
    if (!GetCursorPos(&lpClickPoint)) {
        DWORD position = GetMessagePos();
        lpClickPoint.x = GET_X_LPARAM(position);
        lpClickPoint.y = GET_Y_LPARAM(position);
    }
    HMENU menu = CreatePopupMenu();
    WCHAR buffer[10];
    for (UINT i = 0; i < CHOICE_COUNT; i++) {
        swprintf(buffer, ARRAYSIZE(buffer), WIDE_TEXT(TEXT_TRAY_PERCENT), int(i * CHOICE_STEP));
        InsertMenuW(menu, i, MF_BYPOSITION | MF_STRING, IDM_BRIGHTNESS_FIRST + i, buffer);
    }
    InsertMenuW(menu, CHOICE_COUNT, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, CHOICE_COUNT + 1, MF_BYPOSITION | MF_STRING, IDM_ABOUT, WIDE_TEXT(TEXT_TRAY_ABOUT));
    InsertMenuW(menu, CHOICE_COUNT + 2, MF_BYPOSITION | MF_STRING, IDM_EXIT, WIDE_TEXT(TEXT_TRAY_EXIT));
    // Without the foreground, the menu would not close when the user clicks elsewhere.
    SetForegroundWindow(window);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, lpClickPoint.x, lpClickPoint.y, 0, window, nullptr);
    // As TrackPopupMenu asks after SetForegroundWindow: else the menu may not show,
    // or not close, the next time.
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void OnBrightnessChosen(HWND, BrightnessPercent percent)
{
    ApplyBrightnessPercent(percent);
    WCHAR tooltip[MAX_LOADSTRING];
    swprintf(tooltip, ARRAYSIZE(tooltip), WIDE_TEXT(TEXT_VALUE_CHANGED), int(percent));
    wcsncpy(TrayIconData.szTip, tooltip, ARRAYSIZE(TrayIconData.szTip) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &TrayIconData);
}

static void ShowAboutDialog(HWND window)
{
    // The icon's messages still reach the window while the modal box disables it:
    // bring the open box to the front rather than nest a second one.
    if (aboutDialog) {
        SetForegroundWindow(aboutDialog);
        return;
    }
    DialogBoxParamW(instanceHandle, MAKEINTRESOURCEW(IDD_ABOUTBOX), window, AboutDialogProc, 0);
}

static LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    UINT command = LOWORD(wParam);
    if (command == IDM_ABOUT)
        ShowAboutDialog(window);
    else if (command == IDM_EXIT)
        DestroyWindow(window);
    else if (command >= IDM_BRIGHTNESS_FIRST && command <= IDM_BRIGHTNESS_LAST)
        OnBrightnessChosen(window, (command - IDM_BRIGHTNESS_FIRST) * CHOICE_STEP);
    else
        return DefWindowProcW(window, message, wParam, lParam);
    return 0;
}

static void OnPaint(HWND window)
{
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
}

static void OnDestroy()
{
    Shell_NotifyIconW(NIM_DELETE, &TrayIconData);
    PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TRAYICON:
        if (LOWORD(lParam) == WM_RBUTTONUP)
            ShowTrayMenu(window);
        return 0;
    case WM_COMMAND:
        return OnCommand(window, message, wParam, lParam);
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    }
    if (message == taskbarCreatedMessage && message != 0) {
        AddTrayIcon();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        aboutDialog = dialog;
        // The template's icon control names a resource the program does not
        // carry; it shows the program's own icon instead. It is the first control.
        HWND iconControl = GetWindow(dialog, GW_CHILD);
        SendMessageW(iconControl, STM_SETICON, WPARAM(LoadIconW(instanceHandle, MAKEINTRESOURCEW(IDI_DIMVERTA))), 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        aboutDialog = nullptr;
        break;
    }
    return FALSE;
}

// SPDX-License-Identifier: MIT
/* The floor for Dimverta's idle memory: the same window class, menu, icon,
   accelerators and message loop in plain C, with no C++ runtime. It is built
   with Dimverta's own resource script. */
#include <windows.h>
#include <shellapi.h>

#include "resource.h"

// Puts up a window and a notification area icon, then waits in a message loop until exit. wWinMain
// fills trayIcon and adds the icon once the window exists, since the icon's messages go to that
// window. WindowProc reads the same structure again at shutdown to delete the icon, which is why
// it is static.
static NOTIFYICONDATAW trayIcon;

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low word holds the command for menu and accelerator alike. DestroyWindow sends
    // WM_DESTROY before it returns, so the icon is removed and the quit message posted by then.
    if (message == WM_COMMAND && LOWORD(wParam) == IDM_EXIT) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        Shell_NotifyIconW(NIM_DELETE, &trayIcon);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand)
{
    WNDCLASSEXW wcex = {0};
    HWND window;
    HACCEL accelerators;
    MSG msg;
    (void)previousInstance, (void)commandLine;
    wcex.cbSize = sizeof(wcex);
    wcex.style = CS_HREDRAW | CS_VREDRAW;
    wcex.lpfnWndProc = WindowProc;
    wcex.hInstance = instance;
    wcex.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_DIMVERTA));
    wcex.hCursor = LoadCursorW(NULL, MAKEINTRESOURCEW(32512));
    // A system colour stands in for a brush only with 1 added, which keeps colour 0 distinct from
    // a null brush.
    wcex.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wcex.lpszMenuName = MAKEINTRESOURCEW(IDC_DIMVERTA);
    wcex.lpszClassName = L"DIMVERTA_FLOOR";
    wcex.hIconSm = LoadIconW(instance, MAKEINTRESOURCEW(IDI_SMALL));
    RegisterClassExW(&wcex);
    window = CreateWindowExW(0, L"DIMVERTA_FLOOR", L"Dimverta", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                             NULL, NULL, instance, NULL);
    if (!window)
        return 0;
    trayIcon.cbSize = sizeof(trayIcon);
    trayIcon.hWnd = window;
    trayIcon.uID = IDI_SMALL;
    trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayIcon.uCallbackMessage = WM_APP + 1;
    trayIcon.hIcon = wcex.hIconSm;
    // The limit of 128 includes the terminator.
    lstrcpynW(trayIcon.szTip, L"My Application", 128);
    Shell_NotifyIconW(NIM_ADD, &trayIcon);
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDC_DIMVERTA));
    while (GetMessageW(&msg, NULL, 0, 0)) {
        // A translated key has already been sent as WM_COMMAND; dispatching it too would handle it
        // twice.
        if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return (int)msg.wParam;
}

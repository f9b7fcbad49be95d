// SPDX-License-Identifier: MIT
// Looks at and pokes a desktop the way tests need, from another process:
//   desktop-probe DESKTOP windows         each visible top-level window:
//                                         WINDOW class "title" left top right bottom
//   desktop-probe DESKTOP tooltips        the text of each visible tooltip:
//                                         TOOLTIP "text"
//   desktop-probe DESKTOP foreground      the window that has the keyboard:
//                                         FOREGROUND "title"
//   desktop-probe DESKTOP key-window      the X window that keys go to, as a window
//                                         manager focuses it: the open menu's, else
//                                         the foreground window's; 0 where the
//                                         desktop's one X window holds every window
//                                         (Wine 8; Wine 10 gives each one its own):
//                                         KEY-WINDOW id
//   desktop-probe DESKTOP delete-icon CLASS ID
//                                         removes the notification icon ID of the
//                                         first window of CLASS, as a restarted
//                                         notification area would lose it
//   desktop-probe DESKTOP taskbar-created announces a new notification area
//   desktop-probe DESKTOP send-commands CLASS FIRST LAST COUNT
//                                         sends COUNT menu commands to the first
//                                         window of CLASS, FIRST to LAST in turn, each
//                                         as the window handles a menu choice, and
//                                         prints SENT count microseconds
// DESKTOP names the desktop to work on; the probe joins it before anything else,
// and prints NO-DESKTOP error when it cannot.
#include <windows.h>
#include <shellapi.h>

#include <string>

static void Out(const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

static std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text; text++)
        narrow += *text < 0x80 ? char(*text) : '?';
    return narrow;
}

static BOOL CALLBACK PrintWindow(HWND window, LPARAM)
{
    if (!IsWindowVisible(window))
        return TRUE;
    wchar_t className[256] = {}, title[256] = {};
    GetClassNameW(window, className, 256);
    GetWindowTextW(window, title, 256);
    RECT rect;
    GetWindowRect(window, &rect);
    Out("WINDOW " + Narrow(className) + " \"" + Narrow(title) + "\" " + std::to_string(rect.left) + " " +
        std::to_string(rect.top) + " " + std::to_string(rect.right) + " " + std::to_string(rect.bottom));
    return TRUE;
}

static BOOL CALLBACK PrintTooltip(HWND window, LPARAM)
{
    wchar_t className[64] = {}, text[256] = {};
    GetClassNameW(window, className, 64);
    if (!IsWindowVisible(window) || std::wstring(className) != L"tooltips_class32")
        return TRUE;
    // Asked for, not read: GetWindowText gives only the caption of another
    // process's window, and a tooltip answers WM_GETTEXT with its current text.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 256, LPARAM(text), SMTO_ABORTIFHUNG, 5000, &result);
    Out("TOOLTIP \"" + Narrow(text) + "\"");
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        Out("usage: desktop-probe DESKTOP windows | tooltips | foreground | key-window | delete-icon CLASS ID | "
            "taskbar-created | send-commands CLASS FIRST LAST COUNT");
        return 2;
    }
    HDESK desktop = OpenDesktopW(argv[1], 0, FALSE, GENERIC_ALL);
    if (!desktop || !SetThreadDesktop(desktop)) {
        Out("NO-DESKTOP " + std::to_string(GetLastError()));
        return 3;
    }
    std::wstring command = argv[2];
    if (command == L"windows" && argc == 3) {
        EnumDesktopWindows(desktop, PrintWindow, 0);
        return 0;
    }
    if (command == L"tooltips" && argc == 3) {
        EnumDesktopWindows(desktop, PrintTooltip, 0);
        return 0;
    }
    if (command == L"foreground" && argc == 3) {
        wchar_t title[256] = {};
        GetWindowTextW(GetForegroundWindow(), title, 256);
        Out("FOREGROUND \"" + Narrow(title) + "\"");
        return 0;
    }
    if (command == L"key-window" && argc == 3) {
        HWND window = FindWindowW(L"#32768", nullptr);
        if (!window || !IsWindowVisible(window))
            window = GetForegroundWindow();
        Out("KEY-WINDOW " + std::to_string(ULONG_PTR(GetPropW(window, L"__wine_x11_whole_window"))));
        return 0;
    }
    if (command == L"delete-icon" && argc == 5) {
        NOTIFYICONDATAW icon = {};
        icon.cbSize = sizeof(icon);
        icon.hWnd = FindWindowW(argv[3], nullptr);
        icon.uID = UINT(wcstoul(argv[4], nullptr, 10));
        BOOL deleted = icon.hWnd && Shell_NotifyIconW(NIM_DELETE, &icon);
        Out(deleted ? "DELETED" : "NOT-DELETED");
        return deleted ? 0 : 1;
    }
    if (command == L"taskbar-created" && argc == 3) {
        PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        return 0;
    }
    if (command == L"send-commands" && argc == 7) {
        HWND window = FindWindowW(argv[3], nullptr);
        UINT first = UINT(wcstoul(argv[4], nullptr, 10)), last = UINT(wcstoul(argv[5], nullptr, 10));
        unsigned long count = wcstoul(argv[6], nullptr, 10);
        if (!window || last < first)
            return 1;
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        for (unsigned long i = 0; i < count; i++)
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(first + i % (last - first + 1), 0), 0);
        QueryPerformanceCounter(&end);
        Out("SENT " + std::to_string(count) + " " +
            std::to_string((end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart));
        return 0;
    }
    Out("usage: desktop-probe DESKTOP windows | tooltips | delete-icon CLASS ID | taskbar-created | "
        "send-commands CLASS FIRST LAST COUNT");
    return 2;
}

// Starts a program under the Win32 debugging API and prints what it writes to
// the debugger output, one record a line, exactly as written:
//   ODS W "text"     a Unicode write (ODS A for an ANSI one), escaped as C would
//   EXIT code        when the program ends
// Usage: debug-capture PROGRAM [ARGUMENTS...]
//        debug-capture --raw PROGRAM COMMAND-LINE   (the command line exactly as given)
#include <windows.h>

#include <string>

#include "escape.h"

static void WriteOut(const std::string& text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

static std::wstring ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info)
{
    std::wstring text;
    SIZE_T length = info.nDebugStringLength;  // in characters, terminator included
    if (info.fUnicode) {
        std::wstring buffer(length, L'\0');
        SIZE_T read = 0;
        if (ReadProcessMemory(process, info.lpDebugStringData, &buffer[0], length * sizeof(wchar_t), &read))
            text = buffer;
    } else {
        std::string buffer(length, '\0');
        SIZE_T read = 0;
        if (ReadProcessMemory(process, info.lpDebugStringData, &buffer[0], length, &read))
            for (char c : buffer)
                text += wchar_t(static_cast<unsigned char>(c));
    }
    // The terminator is not part of what was written.
    size_t end = text.find(L'\0');
    return end == std::wstring::npos ? text : text.substr(0, end);
}

// Quotes one argument by the rules CommandLineToArgvW reads back.
static std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

int wmain(int argc, wchar_t** argv)
{
    bool raw = argc == 4 && std::wstring(argv[1]) == L"--raw";
    if (argc < 2 || (!raw && std::wstring(argv[1]) == L"--raw")) {
        WriteOut("usage: debug-capture PROGRAM [ARGUMENTS...] | --raw PROGRAM COMMAND-LINE\n");
        return 2;
    }
    const wchar_t* program = raw ? argv[2] : argv[1];
    std::wstring commandLine = raw ? argv[3] : QuoteArgument(argv[1]);
    for (int i = 2; !raw && i < argc; i++)
        commandLine += L" " + QuoteArgument(argv[i]);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        WriteOut("START-FAILED " + std::to_string(GetLastError()) + "\n");
        return 2;
    }

    // Only the Ex form receives Unicode writes as Unicode (Windows 10 and later);
    // elsewhere the system hands them over converted to ANSI.
    typedef BOOL(WINAPI * WAIT_FOR_DEBUG_EVENT)(LPDEBUG_EVENT, DWORD);
    auto waitForDebugEvent = reinterpret_cast<WAIT_FOR_DEBUG_EVENT>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WaitForDebugEventEx")));
    if (!waitForDebugEvent)
        waitForDebugEvent = WaitForDebugEvent;

    for (;;) {
        DEBUG_EVENT event = {};
        if (!waitForDebugEvent(&event, INFINITE))
            break;
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            std::wstring text = ReadDebugString(process.hProcess, event.u.DebugString);
            WriteOut(std::string(event.u.DebugString.fUnicode ? "ODS W \"" : "ODS A \"") +
                     EscapeText(text.c_str(), text.size()) + "\"\n");
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            WriteOut("EXIT " + std::to_string(event.u.ExitProcess.dwExitCode) + "\n");
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return 0;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    return 2;
}

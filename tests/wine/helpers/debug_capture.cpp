// SPDX-License-Identifier: MIT
// Starts a program under the Win32 debugging API and prints what it writes to
// the debugger output, one record a line, exactly as written:
//   ODS W "text"     a Unicode write (ODS A for an ANSI one), escaped as C would
//   EXIT code        when the program ends
// The records go to standard output, or to the file DEBUG_CAPTURE_OUTPUT names.
// Usage: debug-capture [--dbwin] PROGRAM [ARGUMENTS...]
//        debug-capture [--dbwin] --raw PROGRAM COMMAND-LINE   (the command line exactly as given)
// --dbwin listens where DebugView does, on the DBWIN_BUFFER shared section,
// instead of debugging the program. Wine hands a 64-bit debugger no debug-string
// event from a 32-bit program, but its OutputDebugString writes every string
// there when no debugger takes it: one ANSI record per write.
#include <windows.h>

#include <cstring>
#include <string>

#include "escape.h"

// Standard output, or the file DEBUG_CAPTURE_OUTPUT names: started by explorer's
// /desktop, a console program gets a console window of its own (Wine 10), not
// the output explorer was started with (Wine 8 passes that on).
static HANDLE Output()
{
    static HANDLE output = [] {
        wchar_t path[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"DEBUG_CAPTURE_OUTPUT", path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return GetStdHandle(STD_OUTPUT_HANDLE);
        return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return output;
}

static void WriteOut(const std::string& text)
{
    DWORD written = 0;
    WriteFile(Output(), text.data(), DWORD(text.size()), &written, nullptr);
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

static bool StartProgram(const wchar_t* program, std::wstring& commandLine, DWORD flags, PROCESS_INFORMATION& process)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (CreateProcessW(program, &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &process))
        return true;
    WriteOut("START-FAILED " + std::to_string(GetLastError()) + "\n");
    return false;
}

static void WriteExit(PROCESS_INFORMATION& process, DWORD exitCode)
{
    WriteOut("EXIT " + std::to_string(exitCode) + "\n");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

static int CaptureAsDebugger(const wchar_t* program, std::wstring& commandLine)
{
    PROCESS_INFORMATION process = {};
    if (!StartProgram(program, commandLine, DEBUG_ONLY_THIS_PROCESS, process))
        return 2;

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
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            WriteExit(process, event.u.ExitProcess.dwExitCode);
            return 0;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    return 2;
}

// The DBWIN_BUFFER section: the writer's process id, then the text, terminated.
struct DBWIN_BUFFER
{
    DWORD processId;
    char text[4096 - sizeof(DWORD)];
};

static int CaptureThroughDbwin(const wchar_t* program, std::wstring& commandLine)
{
    HANDLE bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    HANDLE dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    HANDLE section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DBWIN_BUFFER), L"DBWIN_BUFFER");
    auto buffer = static_cast<const DBWIN_BUFFER*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0));
    if (!bufferReady || !dataReady || !buffer || taken) {
        // A second listener would take records meant for this one.
        WriteOut("LISTEN-FAILED\n");
        return 2;
    }
    PROCESS_INFORMATION process = {};
    if (!StartProgram(program, commandLine, 0, process))
        return 2;
    SetEvent(bufferReady);
    HANDLE waits[2] = {dataReady, process.hProcess};
    // A record and the end may be signalled together: the record comes first.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        if (buffer->processId == process.dwProcessId) {
            size_t length = strnlen(buffer->text, sizeof(buffer->text));
            std::wstring text(buffer->text, buffer->text + length);
            for (wchar_t& c : text)
                c = wchar_t(static_cast<unsigned char>(c));
            WriteOut("ODS A \"" + EscapeText(text.c_str(), text.size()) + "\"\n");
        }
        SetEvent(bufferReady);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    WriteExit(process, exitCode);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    bool dbwin = argc > 1 && std::wstring(argv[1]) == L"--dbwin";
    int first = dbwin ? 2 : 1;
    bool raw = argc == first + 3 && std::wstring(argv[first]) == L"--raw";
    if (argc <= first || (!raw && std::wstring(argv[first]) == L"--raw")) {
        WriteOut("usage: debug-capture [--dbwin] PROGRAM [ARGUMENTS...] | [--dbwin] --raw PROGRAM COMMAND-LINE\n");
        return 2;
    }
    const wchar_t* program = raw ? argv[first + 1] : argv[first];
    std::wstring commandLine = raw ? argv[first + 2] : QuoteArgument(argv[first]);
    for (int i = first + 1; !raw && i < argc; i++)
        commandLine += L" " + QuoteArgument(argv[i]);
    return dbwin ? CaptureThroughDbwin(program, commandLine) : CaptureAsDebugger(program, commandLine);
}

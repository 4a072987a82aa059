// SPDX-License-Identifier: GPL-3.0-or-later
/* Starts a Windows program under Wine the way a console on a Windows PC would: with the standard
 * handles of this process passed on explicitly (STARTF_USESTDHANDLES), and without TZ in its
 * environment. Wine hands the Linux TZ to Windows processes, whose C runtime reads it in its own
 * format and gets Europe/Berlin wrong; without TZ, Wine gives Windows the Linux time zone, as
 * Windows' own settings would. Returns the program's exit code.
 * Usage: wine WineLaunch.exe PROGRAM [ARGUMENTS...]
 */
#include <windows.h>

/* This program's command line without its own name: the program's command line as given. */
static wchar_t* skipFirstArgument(wchar_t* line)
{
    int quoted = 0;
    for (; *line; ++line) {
        if (*line == L'"')
            quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t'))
            break;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

int wmain(void)
{
    wchar_t* commandLine = skipFirstArgument(GetCommandLineW());
    if (!*commandLine) {
        static const char usage[] = "usage: WineLaunch.exe PROGRAM [ARGUMENTS...]\n";
        DWORD written;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), usage, sizeof usage - 1, &written, NULL);
        return 2;
    }
    SetEnvironmentVariableW(L"TZ", NULL);

    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        static const char failed[] = "WineLaunch.exe: cannot start the program\n";
        DWORD written;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), failed, sizeof failed - 1, &written, NULL);
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

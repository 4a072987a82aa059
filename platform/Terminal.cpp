// SPDX-License-Identifier: GPL-3.0-or-later
#include "Terminal.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Terminal {

#ifdef Q_OS_WIN
namespace {

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// A console window understands the escape sequences that redraw a line (\033[K) only with
// virtual-terminal processing on, which Windows 10 offers and leaves off for a program's console;
// a classic console would show them as "<-[K". Turned on here for the stream's console; false
// where it cannot be (an older console), so that such a console gets plain lines.
bool enableEscapeSequences(std::FILE* stream)
{
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        return true;
    return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace
#endif

bool isTerminal(std::FILE* stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0 && enableEscapeSequences(stream);
#else
    return isatty(fileno(stream)) == 1;
#endif
}

} // namespace Terminal

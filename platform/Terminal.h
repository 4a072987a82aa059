// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

namespace Terminal {

// Whether stream (stdout, stderr) goes to a terminal (a console window on Windows) rather than
// to a file or a pipe: lines that redraw themselves are for terminals only. A terminal
// understands the ANSI escape sequences that redraw a line ("\r...\033[K"): on Windows this
// turns them on for the stream's console (virtual-terminal processing), and a console that has
// none (before Windows 10) does not count as a terminal.
bool isTerminal(std::FILE* stream);

} // namespace Terminal

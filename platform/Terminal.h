#pragma once

#include <cstdio>

namespace Terminal {

// Whether stream (stdout, stderr) goes to a terminal (a console window on Windows) rather than
// to a file or a pipe: lines that redraw themselves are for terminals only.
bool isTerminal(std::FILE* stream);

} // namespace Terminal

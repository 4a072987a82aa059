// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLine.h"

#include <cstdio>

void ProgressLine::show(const QString& line)
{
    if (!m_enabled)
        return;
    // Back to the line's start, the new text, and the rest of the old one cleared.
    std::fprintf(stderr, "\r%s\033[K", line.toUtf8().constData());
    std::fflush(stderr);
    m_shown = true;
}

void ProgressLine::clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The progress line of korvane-cli: one line on standard error, rewritten in place while the
// program works, and cleared before anything else is printed. Shown only when enabled (standard
// error is a terminal and --quiet is not given); otherwise show() and clear() do nothing.
class ProgressLine
{
public:
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}

    bool isEnabled() const { return m_enabled; }
    void show(const QString& line);
    void clear();

private:
    bool m_enabled;
    bool m_shown = false;
};

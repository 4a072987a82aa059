// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// A program run to its end in a process of its own, its standard output thrown away, with what
// the kernel counted for that process alone: the wall time, and the bytes it read (read() and
// pread() calls, whether the page cache or the disk gave them) or its peak resident memory.
// Linux only, as the benchmarks are.
//
// A process started from this one begins with this one's peak memory (the kernel keeps the
// peak across exec, and the new process shares this one's memory until then), so the peak is
// taken by /usr/bin/time, a small program in between; without it the peak stays unknown (-1).
class ChildProcess
{
public:
    struct Result
    {
        bool ok = false; // started, and ended with status 0
        double seconds = 0;
        qint64 peakKiB = -1;   // with Measure::Peak
        qint64 readBytes = -1; // with Measure::Reads
    };
    enum class Measure
    {
        Reads,
        Peak,
    };

    static Result run(const QString& program, const QStringList& arguments,
                      Measure measure = Measure::Reads);
};

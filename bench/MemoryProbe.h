// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// Peak resident memory of showing a recording, measured in a process of its own (the benchmark
// program started again with --rss=WAY), so that nothing that ran before counts:
//   korvane  the recording decoded into a FieldDataEntry, the field pane's three series built
//            from it and the exposure series painted by the line chart
//   plain    the same recording decoded into a struct array (PlainDecode), three vertex arrays
//            built from it, and a polyline of each pixel column's extremes painted
// The child prints "base_kib=B peak_kib=P": its resident size before the work and its peak.
class MemoryProbe
{
public:
    struct Result
    {
        qint64 baseKiB = -1;
        qint64 peakKiB = -1;
    };

    // A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 if it cannot be read.
    static qint64 statusKiB(const char* field);

    // In the child: does the work of one way and prints the result; returns the exit code.
    static int runChild(const QString& way);
    // In the parent: starts the child for one way and reads its result.
    static Result measure(const QString& way);
};

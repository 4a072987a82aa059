// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImageWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// The recordings the benchmarks work on: the longest a meter holds, about 260 000 readings (three
// days at one reading a second). They start on 23 October 2026 at midnight UTC, so that in
// Europe/Berlin (the zone the benchmarks run in) they cross the end of daylight saving time on
// the 25th, when the clock shows 02:00..02:59 twice.
class BenchRecording
{
public:
    static constexpr int Readings = 260000;

    enum class Values
    {
        // A low background of a few percent of the limit that drifts slowly, with a burst far
        // above it now and then, as a meter measures near a transmitter.
        Realistic,
        // Every value drawn at random from the whole range of codes: the worst case for a chart.
        Noise,
    };

    static QDateTime start();
    // count readings one second apart (the first at the start itself).
    static QVector<ImageWriter::Reading> readings(int count, Values values);
    // A recording's bytes after its 7-byte header: step, E code, 0, H code per reading.
    static QByteArray bytes(const QVector<ImageWriter::Reading>& readings);
    // A field recording's 7-byte header as the archive keeps it: the marker and the start stamp.
    static QByteArray header(const QDateTime& start);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <vector>

class FieldReading;

// What a field recording adds up to: one definition for every place that shows it (the field
// pane, korvane-cli stats, the PDF report).
//
// Exposure is a reading's MaxField(). As in the six-minute average, each reading's value holds
// from its own time to the next reading's time and the last one holds for no time. Seconds are
// whole seconds between instants, so a recording that crosses a daylight-saving change counts
// the seconds that really passed. Values are percent of the recording's limit (100 is the limit).
//
// A recording without readings has readings 0 and no other figure (hasReadings() is false and
// the rest keeps its initial values).
struct KORVANE_EXPORT FieldStatistics
{
    // A largest value and when it first occurred (a null time for a reading without a valid one).
    struct Extreme
    {
        double value = 0;
        QDateTime time; // UTC
    };

    // One reading as the figures read it: plain numbers, the same as its accessors give.
    struct Sample
    {
        qint64 msecs = 0; // since the epoch; 0 for a reading without a valid time
        double eField = 0;
        double hField = 0;
        double sixMinAvg = 0;
        int alarmState = 0;
        bool timed = false; // the reading has a valid time

        static Sample of(const FieldReading& reading);
    };

    // Percent of the limit from which a reading counts as above it.
    static constexpr double Limit = 100.0;
    static constexpr int AlarmStates = 4;

    int readings = 0;
    bool isPublic = false; // the recording's limit: public, else occupational
    qint64 durationSeconds = 0;
    Extreme peak; // exposure
    Extreme peakE;
    Extreme peakH;
    // Time-weighted over the duration; the plain mean of the readings when the duration is 0.
    double mean = 0;
    Extreme maxSixMinAvg;
    qint64 secondsAboveLimit = 0;
    std::array<qint64, AlarmStates> secondsInAlarm{};

    bool hasReadings() const { return readings > 0; }

    // The statistics of readings in recording order, measured against the given limit.
    static FieldStatistics of(const QList<FieldReading*>& readings, bool isPublic);
    // The same from the readings' samples.
    static FieldStatistics ofSamples(const std::vector<Sample>& samples, bool isPublic);
};

#pragma once

#include "korvane_global.h"

#include "FieldStatistics.h"

class FieldReading;

// Adds up FieldStatistics one reading at a time, in recording order, so that a recording that
// keeps growing costs only its new readings. The state is a few numbers (running extremes, sums
// and the last reading's exposure and alarm state, whose interval is still open): copying an
// accumulator is cheap, which lets a caller add a reading that may still change to a copy and
// keep the original for the readings that are final.
class KORVANE_EXPORT FieldStatisticsAccumulator
{
public:
    explicit FieldStatisticsAccumulator(bool isPublic = false);

    void add(const FieldReading& reading);
    // Readings added so far.
    int count() const { return m_count; }
    // The figures of the readings added so far.
    FieldStatistics result() const;

private:
    struct Running
    {
        double value = 0;
        qint64 msecs = 0;
        bool timed = false; // msecs is the time of a reading with a valid time
    };

    static void raise(Running& extreme, double value, qint64 msecs, bool timed);
    static FieldStatistics::Extreme finished(const Running& extreme);

    bool m_isPublic;
    int m_count = 0;
    Running m_peak, m_peakE, m_peakH, m_maxSixMinAvg;
    // Exposure times seconds of every closed interval, and the exposures' plain sum.
    double m_weightedSum = 0;
    double m_plainSum = 0;
    qint64 m_secondsAboveLimit = 0;
    std::array<qint64, FieldStatistics::AlarmStates> m_secondsInAlarm{};
    // The first and the last reading added.
    qint64 m_firstMsecs = 0;
    bool m_firstTimed = false;
    qint64 m_lastMsecs = 0;
    bool m_lastTimed = false;
    double m_lastExposure = 0;
    int m_lastAlarmState = 0;
};

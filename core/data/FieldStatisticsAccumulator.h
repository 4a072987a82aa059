// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "FieldStatistics.h"

#include <algorithm>

// Adds up FieldStatistics one reading at a time, in recording order, so that a recording that
// keeps growing costs only its new readings. The state is a few numbers (running extremes, sums
// and the last reading's exposure and alarm state, whose interval is still open): copying an
// accumulator is cheap, which lets a caller add a reading that may still change to a copy and
// keep the original for the readings that are final.
class KORVANE_EXPORT FieldStatisticsAccumulator
{
public:
    explicit FieldStatisticsAccumulator(bool isPublic = false);

    // Adds one reading. Defined in this header, so that a loop over many samples pays no call
    // for each.
    void add(const FieldStatistics::Sample& sample);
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

    static void raise(Running& extreme, double value, qint64 msecs, bool timed)
    {
        // Strictly larger only: an equal value later on keeps the first occurrence.
        if (value > extreme.value)
            extreme = {value, msecs, timed};
    }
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

inline void FieldStatisticsAccumulator::add(const FieldStatistics::Sample& sample)
{
    const qint64 msecs = sample.msecs;
    const bool timed = sample.timed;
    // The reading's MaxField().
    const double exposure = sample.hField > sample.eField ? sample.hField : sample.eField;

    if (m_count == 0) {
        m_firstMsecs = msecs;
        m_firstTimed = timed;
        m_peak = {exposure, msecs, timed};
        m_peakE = {sample.eField, msecs, timed};
        m_peakH = {sample.hField, msecs, timed};
        m_maxSixMinAvg = {sample.sixMinAvg, msecs, timed};
    } else {
        // The previous reading's value held until this reading: close its interval.
        const qint64 seconds = timed && m_lastTimed ? (msecs - m_lastMsecs) / 1000 : 0;
        m_weightedSum += double(seconds) * m_lastExposure;
        if (m_lastExposure >= FieldStatistics::Limit)
            m_secondsAboveLimit += seconds;
        m_secondsInAlarm[size_t(m_lastAlarmState)] += seconds;
        raise(m_peak, exposure, msecs, timed);
        raise(m_peakE, sample.eField, msecs, timed);
        raise(m_peakH, sample.hField, msecs, timed);
        raise(m_maxSixMinAvg, sample.sixMinAvg, msecs, timed);
    }
    m_plainSum += exposure;
    m_lastMsecs = msecs;
    m_lastTimed = timed;
    m_lastExposure = exposure;
    m_lastAlarmState = std::clamp(sample.alarmState, 0, FieldStatistics::AlarmStates - 1);
    ++m_count;
}

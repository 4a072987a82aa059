// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldStatisticsAccumulator.h"

// Turns the sums and extremes gathered by add() into finished statistics. result() changes nothing
// in the accumulator, so it can be called between additions; the last reading's interval is still
// open then and adds no time.
FieldStatisticsAccumulator::FieldStatisticsAccumulator(bool isPublic) : m_isPublic(isPublic) {}

FieldStatistics::Extreme FieldStatisticsAccumulator::finished(const Running& extreme)
{
    FieldStatistics::Extreme result;
    result.value = extreme.value;
    if (extreme.timed)
        result.time = QDateTime::fromMSecsSinceEpoch(extreme.msecs, Qt::UTC);
    return result;
}

FieldStatistics FieldStatisticsAccumulator::result() const
{
    FieldStatistics statistics;
    statistics.isPublic = m_isPublic;
    statistics.readings = m_count;
    if (m_count == 0)
        return statistics;
    // Milliseconds are cut to whole seconds: 2500 ms gives 2. One missing end time makes the
    // duration 0.
    statistics.durationSeconds =
        m_firstTimed && m_lastTimed ? (m_lastMsecs - m_firstMsecs) / 1000 : 0;
    statistics.peak = finished(m_peak);
    statistics.peakE = finished(m_peakE);
    statistics.peakH = finished(m_peakH);
    statistics.maxSixMinAvg = finished(m_maxSixMinAvg);
    // 50 % held for 10 s, then 100 % for 30 s, gives (500 + 3000) / 40 = 87.5.
    statistics.mean = statistics.durationSeconds > 0
                          ? m_weightedSum / double(statistics.durationSeconds)
                          : m_plainSum / double(m_count);
    statistics.secondsAboveLimit = m_secondsAboveLimit;
    statistics.secondsInAlarm = m_secondsInAlarm;
    return statistics;
}

#include "FieldStatisticsAccumulator.h"

#include "FieldReading.h"

#include <algorithm>

FieldStatisticsAccumulator::FieldStatisticsAccumulator(bool isPublic) : m_isPublic(isPublic) {}

void FieldStatisticsAccumulator::raise(Running& extreme, double value, qint64 msecs, bool timed)
{
    // Strictly larger only: an equal value later on keeps the first occurrence.
    if (value > extreme.value) {
        extreme.value = value;
        extreme.msecs = msecs;
        extreme.timed = timed;
    }
}

void FieldStatisticsAccumulator::add(const FieldReading& reading)
{
    const bool timed = reading.hasValidTime();
    const qint64 msecs = timed ? reading.msecsSinceEpoch() : 0;
    const double exposure = reading.MaxField();

    if (m_count == 0) {
        m_firstMsecs = msecs;
        m_firstTimed = timed;
        m_peak = {exposure, msecs, timed};
        m_peakE = {reading.EField(), msecs, timed};
        m_peakH = {reading.HField(), msecs, timed};
        m_maxSixMinAvg = {reading.SixMinAvg(), msecs, timed};
    } else {
        // The previous reading's value held until this reading: close its interval.
        const qint64 seconds = timed && m_lastTimed ? (msecs - m_lastMsecs) / 1000 : 0;
        m_weightedSum += double(seconds) * m_lastExposure;
        if (m_lastExposure >= FieldStatistics::Limit)
            m_secondsAboveLimit += seconds;
        m_secondsInAlarm[size_t(m_lastAlarmState)] += seconds;
        raise(m_peak, exposure, msecs, timed);
        raise(m_peakE, reading.EField(), msecs, timed);
        raise(m_peakH, reading.HField(), msecs, timed);
        raise(m_maxSixMinAvg, reading.SixMinAvg(), msecs, timed);
    }
    m_plainSum += exposure;
    m_lastMsecs = msecs;
    m_lastTimed = timed;
    m_lastExposure = exposure;
    m_lastAlarmState = std::clamp(reading.AlarmState(), 0, FieldStatistics::AlarmStates - 1);
    ++m_count;
}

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
    statistics.durationSeconds =
        m_firstTimed && m_lastTimed ? (m_lastMsecs - m_firstMsecs) / 1000 : 0;
    statistics.peak = finished(m_peak);
    statistics.peakE = finished(m_peakE);
    statistics.peakH = finished(m_peakH);
    statistics.maxSixMinAvg = finished(m_maxSixMinAvg);
    statistics.mean = statistics.durationSeconds > 0
                          ? m_weightedSum / double(statistics.durationSeconds)
                          : m_plainSum / double(m_count);
    statistics.secondsAboveLimit = m_secondsAboveLimit;
    statistics.secondsInAlarm = m_secondsInAlarm;
    return statistics;
}

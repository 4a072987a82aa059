// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldDataEntry.h"

#include <QMutexLocker>

#include <cstring>

#include <vector>

namespace {

// The six-minute average of the last of count readings. stepAt(i) is the whole seconds from
// reading i to reading i + 1, ageAt(i) those from reading i to the last one, maxAt(i) reading
// i's MaxField(). Walking back from the latest reading, each earlier reading contributes its
// value for the seconds until the next reading; the walk ends at the first reading at least a
// window old, whose part before the window start is taken off again.
template<typename StepAt, typename AgeAt, typename MaxAt>
double sixMinAvg(int count, StepAt stepAt, AgeAt ageAt, MaxAt maxAt)
{
    constexpr qint64 window = FieldDataEntry::SixMinAvgWindow;
    double sum = 0.0;
    for (int i = count - 2; i >= 0; --i) {
        sum += double(stepAt(i)) * maxAt(i);
        const qint64 age = ageAt(i);
        if (age >= window)
            return (sum - maxAt(i) * double(age - window)) / double(window);
    }
    return 0.0;
}

} // namespace

FieldDataEntry::FieldDataEntry(QDateTime dateTime, ulong absoluteAddress, bool isFieldDataPublic,
                               QObject* parent)
    : DataEntry(Field, dateTime, absoluteAddress, parent), m_isFieldDataPublic(isFieldDataPublic)
{
    m_timeline.finalReadings = FieldStatisticsAccumulator(isFieldDataPublic);
    m_statistics.isPublic = isFieldDataPublic;
}

FieldStatistics FieldDataEntry::Timeline::statistics() const
{
    FieldStatisticsAccumulator all = finalReadings;
    if (size_t(all.count()) < offsets.size())
        all.add(last);
    return all.result();
}

QList<FieldReading*> FieldDataEntry::fieldReadings() const
{
    QMutexLocker locker(&m_readingsLock);
    return m_readings;
}

FieldStatistics FieldDataEntry::statistics() const
{
    QMutexLocker locker(&m_readingsLock);
    return m_statistics;
}

QList<QVariant> FieldDataEntry::fieldReadingsVariantList() const
{
    const QList<FieldReading*> readings = fieldReadings();
    QList<QVariant> list;
    list.reserve(readings.size());
    for (FieldReading* reading : readings)
        list.append(QVariant::fromValue(reading));
    return list;
}

void FieldDataEntry::updateLatestReadingSixMinAvg()
{
    const QList<FieldReading*> readings = fieldReadings();
    if (readings.isEmpty())
        return;
    readings.last()->setSixMinAvg(sixMinAvgOfLatest(readings));
}

double FieldDataEntry::sixMinAvgOfLatest(const QList<FieldReading*>& readings)
{
    if (readings.isEmpty())
        return 0.0;
    // Whole seconds between two readings as QDateTime::secsTo counts them, from the instants
    // that the readings keep (a walk over local QDateTimes would convert time zones at every
    // step). Seconds to or from an invalid time count as 0: with the latest time invalid no
    // reading is ever old enough, and the walk would cross the whole list only to give 0.
    const FieldReading* latest = readings.last();
    if (!latest->hasValidTime())
        return 0.0;
    auto secsBetween = [](const FieldReading* from, const FieldReading* to) -> qint64 {
        if (!from->hasValidTime() || !to->hasValidTime())
            return 0;
        return (to->msecsSinceEpoch() - from->msecsSinceEpoch()) / 1000;
    };
    return sixMinAvg(
        readings.size(), [&](int i) { return secsBetween(readings.at(i), readings.at(i + 1)); },
        [&](int i) { return secsBetween(readings.at(i), latest); },
        [&](int i) { return readings.at(i)->MaxField(); });
}

QList<FieldReading*> FieldDataEntry::decodeFrom(const QByteArray& data, uint from,
                                                const QDateTime& start,
                                                const FieldReading* previous, bool isPublic,
                                                QObject* parent, Timeline* timeline)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const uint length = uint(data.size());
    const uint n = length & ~1u; // an odd last byte never begins a reading

    // A local start (every entry's) is followed as milliseconds since the epoch, and each
    // reading shows its instant in local time: the same times as adding the steps to the local
    // QDateTime, without two time-zone conversions per reading. Any other start is followed as
    // the QDateTime it is.
    const bool valid = start.isValid();
    const bool local = valid && start.timeSpec() == Qt::LocalTime;
    qint64 lastMsecs = 0;
    QDateTime lastTime = start;
    if (local)
        lastMsecs = previous ? previous->msecsSinceEpoch() : start.toMSecsSinceEpoch();
    else if (previous)
        lastTime = previous->dateTime();

    // Times and values again as plain numbers, for the averages.
    QList<FieldReading*> readings;
    qint64 elapsed = timeline->seconds.empty() ? 0 : timeline->seconds.back();
    uint index = from;
    while (index < n && bytes[index] != 0xFF) {
        const uint offset = index;
        const uint8_t step = bytes[index];
        auto* reading = new FieldReading(parent, isPublic);
        if (local) {
            reading->decode(lastMsecs, bytes, index, length);
            lastMsecs += qint64(step) * 1000;
        } else {
            reading->loadFromData(lastTime, bytes, index, length);
            lastTime = reading->dateTime();
        }
        readings.append(reading);

        // The reading before this one is final now.
        if (size_t(timeline->finalReadings.count()) < timeline->offsets.size())
            timeline->finalReadings.add(timeline->last);
        elapsed += step;
        timeline->offsets.push_back(offset);
        timeline->seconds.push_back(elapsed);
        timeline->maxima.push_back(reading->MaxField());
        if (valid) {
            const std::vector<qint64>& seconds = timeline->seconds;
            const std::vector<double>& maxima = timeline->maxima;
            const qint64 latest = elapsed;
            reading->setSixMinAvg(sixMinAvg(
                int(seconds.size()),
                [&](int i) { return seconds[size_t(i) + 1] - seconds[size_t(i)]; },
                [&](int i) { return latest - seconds[size_t(i)]; },
                [&](int i) { return maxima[size_t(i)]; }));
        }
        timeline->last = FieldStatistics::Sample::of(*reading);
    }
    return readings;
}

QList<FieldReading*> FieldDataEntry::decode(const QByteArray& data, const QDateTime& start,
                                            bool isPublic, QObject* parent)
{
    Timeline timeline;
    return decodeFrom(data, 0, start, nullptr, isPublic, parent, &timeline);
}

void FieldDataEntry::onDataAvailable(QByteArray data, bool complete)
{
    Q_UNUSED(complete)
    // Only this thread changes the list, so it reads it here without the lock.
    const int count = m_readings.size();

    // Every reading but the last ends where the next one's time step begins, so it decodes the
    // same from the same bytes; the last one may have been cut short by the end of the data.
    // The kept readings and their timeline stay where they are; the list is cut and extended in
    // place, so that a delivery costs what it adds, not the recording's length.
    const bool continues = count > 0 && data.size() >= m_decodedBytes.size() &&
                           std::memcmp(data.constData(), m_decodedBytes.constData(),
                                       size_t(m_decodedBytes.size())) == 0;
    const int kept = continues ? count - 1 : 0;
    const uint from = continues ? m_timeline.offsets[size_t(kept)] : 0;
    m_timeline.offsets.resize(size_t(kept));
    m_timeline.seconds.resize(size_t(kept));
    m_timeline.maxima.resize(size_t(kept));
    // The sums hold the last delivery's final readings, which are the kept ones; a delivery that
    // starts afresh starts them afresh (any other count is made good from the kept readings).
    if (m_timeline.finalReadings.count() != kept) {
        m_timeline.finalReadings = FieldStatisticsAccumulator(m_isFieldDataPublic);
        for (int i = 0; i < kept; ++i)
            m_timeline.finalReadings.add(FieldStatistics::Sample::of(*m_readings.at(i)));
    }
    const QList<FieldReading*> added =
        decodeFrom(data, from, dateTime(), kept > 0 ? m_readings.at(kept - 1) : nullptr,
                   m_isFieldDataPublic, this, &m_timeline);
    m_decodedBytes = data;
    const FieldStatistics statistics = m_timeline.statistics();

    // Decoded in full before the list changes, and changed at once under its lock: a reader on
    // another thread copies the old list or the new one, never one in between.
    QList<FieldReading*> replaced;
    {
        QMutexLocker locker(&m_readingsLock);
        replaced = m_readings.mid(kept);
        m_readings.erase(m_readings.begin() + kept, m_readings.end());
        m_readings.append(added);
        m_statistics = statistics;
    }
    for (FieldReading* reading : qAsConst(replaced))
        reading->deleteLater();

    setLoaded(true);
    emit fieldReadingsChanged();
}

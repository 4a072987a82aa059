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
}

QList<FieldReading*> FieldDataEntry::fieldReadings() const
{
    QMutexLocker locker(&m_readingsLock);
    return m_readings;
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
    // Seconds between invalid times count as 0: with the latest time invalid no reading is ever
    // old enough, and the walk would cross the whole list only to give 0.
    const QDateTime latest = readings.last()->dateTime();
    if (!latest.isValid())
        return 0.0;
    auto timeAt = [&](int i) { return readings.at(i)->dateTime(); };
    return sixMinAvg(
        readings.size(), [&](int i) { return timeAt(i).secsTo(timeAt(i + 1)); },
        [&](int i) { return timeAt(i).secsTo(latest); },
        [&](int i) { return readings.at(i)->MaxField(); });
}

struct FieldDataEntry::Decoded
{
    QList<FieldReading*> readings;
    std::vector<uint> offsets;
    std::vector<qint64> seconds;
    std::vector<double> maxima;
};

void FieldDataEntry::decodeFrom(const QByteArray& data, uint from, QDateTime lastTime,
                                bool isPublic, QObject* parent, bool withAverages, Decoded* decoded)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const uint length = uint(data.size());
    const uint n = length & ~1u; // an odd last byte never begins a reading

    // Times and values again as plain numbers, for the averages: a walk back over QDateTimes in
    // local time would convert time zones at every step.
    qint64 elapsed = decoded->seconds.empty() ? 0 : decoded->seconds.back();
    uint index = from;
    while (index < n && bytes[index] != 0xFF) {
        const uint offset = index;
        const uint8_t step = bytes[index];
        auto* reading = new FieldReading(parent, isPublic);
        reading->loadFromData(lastTime, bytes, index, length);
        lastTime = reading->dateTime();
        decoded->readings.append(reading);

        elapsed += step;
        decoded->offsets.push_back(offset);
        decoded->seconds.push_back(elapsed);
        decoded->maxima.push_back(reading->MaxField());
        if (withAverages) {
            const std::vector<qint64>& seconds = decoded->seconds;
            const std::vector<double>& maxima = decoded->maxima;
            const qint64 latest = elapsed;
            reading->setSixMinAvg(sixMinAvg(
                int(seconds.size()),
                [&](int i) { return seconds[size_t(i) + 1] - seconds[size_t(i)]; },
                [&](int i) { return latest - seconds[size_t(i)]; },
                [&](int i) { return maxima[size_t(i)]; }));
        }
    }
}

QList<FieldReading*> FieldDataEntry::decode(const QByteArray& data, const QDateTime& start,
                                            bool isPublic, QObject* parent)
{
    Decoded decoded;
    decodeFrom(data, 0, start, isPublic, parent, start.isValid(), &decoded);
    return decoded.readings;
}

void FieldDataEntry::onDataAvailable(QByteArray data, bool complete)
{
    Q_UNUSED(complete)
    const QList<FieldReading*> current = fieldReadings();

    // Every reading but the last ends where the next one's time step begins, so it decodes the
    // same from the same bytes; the last one may have been cut short by the end of the data.
    Decoded decoded;
    const bool continues = !current.isEmpty() && data.size() >= m_decodedBytes.size() &&
                           std::memcmp(data.constData(), m_decodedBytes.constData(),
                                       size_t(m_decodedBytes.size())) == 0;
    const int kept = continues ? current.size() - 1 : 0;
    decoded.readings = current.mid(0, kept);
    decoded.offsets.assign(m_offsets.begin(), m_offsets.begin() + kept);
    decoded.seconds.assign(m_seconds.begin(), m_seconds.begin() + kept);
    decoded.maxima.assign(m_maxima.begin(), m_maxima.begin() + kept);
    const uint from = continues ? m_offsets[size_t(kept)] : 0;
    const QDateTime lastTime = kept > 0 ? current.at(kept - 1)->dateTime() : dateTime();
    decodeFrom(data, from, lastTime, m_isFieldDataPublic, this, dateTime().isValid(), &decoded);

    // Decoded in full before the swap: a reader on another thread sees the old list or the new
    // one, never one under construction.
    {
        QMutexLocker locker(&m_readingsLock);
        m_readings = decoded.readings;
    }
    m_decodedBytes = data;
    m_offsets.swap(decoded.offsets);
    m_seconds.swap(decoded.seconds);
    m_maxima.swap(decoded.maxima);
    for (int i = kept; i < current.size(); ++i)
        current.at(i)->deleteLater();

    setLoaded(true);
    emit fieldReadingsChanged();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingJson.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "FieldStatistics.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

// Turns a recording into the JSON objects and the short texts that describe it. Both JSON objects
// begin with header(), so start and address have the same form in each, and every JSON time passes
// through isoUtc(). Nothing here loads a recording: listing() leaves the figures out when the
// entry is not loaded, and statistics() works from what the entry's own statistics() gives.
QJsonValue isoUtc(const QDateTime& time)
{
    // An invalid QDateTime would format as an empty string; null tells the reader plainly that
    // there is no time.
    if (!time.isValid())
        return QJsonValue(QJsonValue::Null);
    return time.toUTC().toString(Qt::ISODate);
}

QJsonObject extreme(const FieldStatistics::Extreme& e)
{
    return QJsonObject{{QStringLiteral("value"), e.value},
                       {QStringLiteral("time"), isoUtc(e.time)}};
}

QJsonObject header(const DataEntry* entry)
{
    return QJsonObject{{QStringLiteral("start"), isoUtc(entry->dateTime())},
                       {QStringLiteral("address"), RecordingJson::address(entry)}};
}

} // namespace

QString RecordingJson::address(const DataEntry* entry)
{
    // Eight hex digits, filled with zeros on the left: 0x37 becomes 0x00000037. The width is a
    // minimum, so a longer address is not cut.
    return QStringLiteral("0x%1").arg(qulonglong(entry->absoluteAddress()), 8, 16,
                                      QLatin1Char('0'));
}

QString RecordingJson::type(const DataEntry* entry)
{
    switch (entry->type()) {
    case DataEntry::Field:
        return QStringLiteral("field");
    case DataEntry::Audio:
        return QStringLiteral("audio");
    default:
        return QStringLiteral("other");
    }
}

QString RecordingJson::start(const DataEntry* entry)
{
    const QDateTime start = entry->dateTime();
    if (!start.isValid())
        return QStringLiteral("no time stamp");
    return QStringLiteral("%1  %2").arg(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                        start.toUTC().toString(Qt::ISODate));
}

QJsonObject RecordingJson::listing(const DataEntry* entry, bool sizes, bool usable)
{
    QJsonObject object = header(entry);
    object.insert(QStringLiteral("type"), type(entry));
    // Without sizes, or for an entry that is not loaded, the object ends after type: a missing
    // figure means not read, not zero.
    if (!sizes || !entry->isLoaded())
        return object;
    // valid is written only as false and then stands in place of the figures; a usable recording
    // has no such key.
    if (!usable) {
        object.insert(QStringLiteral("valid"), false);
        return object;
    }
    if (const auto* field = qobject_cast<const FieldDataEntry*>(entry)) {
        object.insert(QStringLiteral("readings"), field->fieldReadings().size());
    } else if (const auto* audio = qobject_cast<const AudioDataEntry*>(entry)) {
        // The byte count is made a double before the divisions, so parts of a second survive: data
        // for half of SampleRate samples gives 0.5, where whole-number division would give 0.
        object.insert(QStringLiteral("audio_seconds"), double(audio->rawData().size()) /
                                                           AudioDataEntry::BytesPerSample /
                                                           AudioDataEntry::SampleRate);
    }
    return object;
}

QJsonObject RecordingJson::statistics(const FieldDataEntry* entry)
{
    const FieldStatistics s = entry->statistics();
    QJsonObject object = header(entry);
    object.insert(QStringLiteral("limit"),
                  s.isPublic ? QStringLiteral("public") : QStringLiteral("occupational"));
    object.insert(QStringLiteral("readings"), s.readings);
    // Without readings the remaining keys are still written, as null, so the object has the same
    // keys as one with readings. A figure added below belongs in this list too.
    if (!s.hasReadings()) {
        for (const char* key : {"duration_s", "peak", "peak_e", "peak_h", "max_six_min_avg", "mean",
                                "seconds_above_limit", "seconds_in_alarm"})
            object.insert(QLatin1String(key), QJsonValue(QJsonValue::Null));
        return object;
    }
    QJsonArray inAlarm;
    // The numbers carry no names of their own, so their order in secondsInAlarm is what tells them
    // apart. A double holds whole numbers exactly up to 2 to the power of 53.
    for (qint64 seconds : s.secondsInAlarm)
        inAlarm.append(double(seconds));
    object.insert(QStringLiteral("duration_s"), double(s.durationSeconds));
    object.insert(QStringLiteral("peak"), extreme(s.peak));
    object.insert(QStringLiteral("peak_e"), extreme(s.peakE));
    object.insert(QStringLiteral("peak_h"), extreme(s.peakH));
    object.insert(QStringLiteral("max_six_min_avg"), extreme(s.maxSixMinAvg));
    object.insert(QStringLiteral("mean"), s.mean);
    object.insert(QStringLiteral("seconds_above_limit"), double(s.secondsAboveLimit));
    object.insert(QStringLiteral("seconds_in_alarm"), inAlarm);
    return object;
}

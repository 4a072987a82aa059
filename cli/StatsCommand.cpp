#include "StatsCommand.h"

#include "RecordingJson.h"
#include "RecordingReader.h"

#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "KorvaneDevice.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

using Format = FieldStatisticsFormat;

QString line(const char* label, const QString& value)
{
    return QStringLiteral("  %1 %2").arg(QLatin1String(label), -20).arg(value);
}

QString atTime(const FieldStatistics::Extreme& extreme)
{
    return QStringLiteral("%1 at %2")
        .arg(Format::percent(extreme.value), Format::localTime(extreme.time));
}

} // namespace

QStringList StatsCommand::block(const FieldDataEntry* entry)
{
    const FieldStatistics s = entry->statistics();
    QStringList lines{
        QStringLiteral("field  %1  %2  %3  %4")
            .arg(Format::localTime(entry->dateTime()),
                 entry->dateTime().toUTC().toString(Qt::ISODate), RecordingJson::address(entry),
                 s.isPublic ? QStringLiteral("public") : QStringLiteral("occupational"))};
    lines << line("readings", QString::number(s.readings));
    if (!s.hasReadings())
        return lines;
    QStringList inAlarm;
    for (qint64 seconds : s.secondsInAlarm)
        inAlarm << Format::duration(seconds);
    lines << line("duration", Format::duration(s.durationSeconds)) << line("peak", atTime(s.peak))
          << line("peak E-Field", atTime(s.peakE)) << line("peak H-Field", atTime(s.peakH))
          << line("mean", Format::percent(s.mean))
          << line("max six-minute avg", atTime(s.maxSixMinAvg))
          << line("above the limit", Format::duration(s.secondsAboveLimit))
          << line("in alarm states 0-3", inAlarm.join(QStringLiteral("  ")));
    return lines;
}

bool StatsCommand::run(KorvaneDevice* device, bool json, RecordingReader* reader)
{
    QJsonArray array;
    QStringList text;
    const QList<QObject*> entries = device->dataEntries();
    for (QObject* object : entries) {
        auto* entry = qobject_cast<FieldDataEntry*>(object);
        if (!entry || !reader->load(entry))
            continue;
        if (json) {
            array.append(RecordingJson::statistics(entry));
        } else {
            if (!text.isEmpty())
                text << QString();
            text << block(entry);
        }
    }
    const QByteArray out = json ? QJsonDocument(array).toJson(QJsonDocument::Indented)
                                : (text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (json || !text.isEmpty())
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    return reader->problems() == 0;
}

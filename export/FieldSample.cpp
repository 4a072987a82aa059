#include "FieldSample.h"

#include "BackfillFieldReading.h"
#include "FieldReading.h"

FieldSample FieldSample::of(const FieldReading& reading)
{
    FieldSample sample;
    sample.dateTime = reading.dateTime();
    sample.eField = reading.EField();
    sample.hField = reading.HField();
    sample.sixMinAvg = reading.SixMinAvg();
    if (const auto* backfill = qobject_cast<const BackfillFieldReading*>(&reading)) {
        sample.alarmState = backfill->AlarmState();
        sample.isPublic = backfill->IsFieldReadingPublic();
    } else {
        sample.alarmState = reading.AlarmState();
        sample.isPublic = reading.IsFieldReadingPublic();
    }
    return sample;
}

QVector<FieldSample> FieldSample::of(const QList<FieldReading*>& readings)
{
    QVector<FieldSample> samples;
    samples.reserve(readings.size());
    for (const FieldReading* reading : readings) {
        if (reading)
            samples.append(of(*reading));
    }
    return samples;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldSample.h"

#include "BackfillFieldReading.h"
#include "FieldReading.h"

// Copies readings into plain values and moves their times about in whichever of two forms they are
// held. isLocalTime tells which form counts, the milliseconds or the QDateTime, so both
// conversions out of a sample branch on it.
FieldSample FieldSample::of(const FieldReading& reading)
{
    FieldSample sample;
    if (reading.isLocalTime()) {
        sample.msecsSinceEpoch = reading.msecsSinceEpoch();
        sample.isLocalTime = true;
    } else {
        sample.dateTime = reading.dateTime();
    }
    sample.eField = reading.EField();
    sample.hField = reading.HField();
    sample.sixMinAvg = reading.SixMinAvg();
    // Alarm state and limit flag are taken through the subclass's own type when the cast succeeds;
    // the time and the field values go through the base reference for both kinds.
    if (const auto* backfill = qobject_cast<const BackfillFieldReading*>(&reading)) {
        sample.alarmState = backfill->AlarmState();
        sample.isPublic = backfill->IsFieldReadingPublic();
    } else {
        sample.alarmState = reading.AlarmState();
        sample.isPublic = reading.IsFieldReadingPublic();
    }
    return sample;
}

QDateTime FieldSample::time() const
{
    return isLocalTime ? QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime) : dateTime;
}

void FieldSample::setTimeOf(const FieldSample& other)
{
    // The three fields travel together, since a flag without its matching value would give the
    // wrong time.
    dateTime = other.dateTime;
    msecsSinceEpoch = other.msecsSinceEpoch;
    isLocalTime = other.isLocalTime;
}

void FieldSample::copyTimeTo(FieldReading* reading) const
{
    if (isLocalTime)
        reading->setMSecsSinceEpoch(msecsSinceEpoch);
    else
        reading->setDateTime(dateTime);
}

QVector<FieldSample> FieldSample::of(const QList<FieldReading*>& readings)
{
    QVector<FieldSample> samples;
    samples.reserve(readings.size());
    for (const FieldReading* reading : readings) {
        // Null entries are skipped, so the result can be shorter than the list and its indexes
        // need not match.
        if (reading)
            samples.append(of(*reading));
    }
    return samples;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QDateTime>
#include <QList>
#include <QVector>

class FieldReading;

// The values of one reading that a text line needs, copied out of the reading object. The export
// worker formats from these copies, never from the readings: a live reload may replace (and
// delete) an entry's readings while a long export is still being formatted.
struct KORVANEEXPORT_EXPORT FieldSample
{
    // When the reading was taken. A decoded reading's time is its instant in local time, kept as
    // milliseconds since the epoch (isLocalTime true, dateTime null): it is written as text
    // without a QDateTime, which would cost a time-zone conversion per reading. Any other time
    // is the QDateTime it was set to, written in its own zone.
    QDateTime dateTime;
    qint64 msecsSinceEpoch = 0;
    bool isLocalTime = false;
    double eField = 0;
    double hField = 0;
    double sixMinAvg = 0;
    int alarmState = 0;
    bool isPublic = false;

    // The larger field value, the E-field when they are equal.
    double maxField() const { return hField > eField ? hField : eField; }
    // The time as a QDateTime, either way it is kept.
    QDateTime time() const;
    // Takes the time of another sample.
    void setTimeOf(const FieldSample& other);
    // Gives a reading this sample's time, kept the same way.
    void copyTimeTo(FieldReading* reading) const;

    // The reading's values; a BackfillFieldReading gives the values it carries.
    static FieldSample of(const FieldReading& reading);
    static QVector<FieldSample> of(const QList<FieldReading*>& readings);
};

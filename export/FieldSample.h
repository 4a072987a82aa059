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
    QDateTime dateTime;
    double eField = 0;
    double hField = 0;
    double sixMinAvg = 0;
    int alarmState = 0;
    bool isPublic = false;

    // The larger field value, the E-field when they are equal.
    double maxField() const { return hField > eField ? hField : eField; }

    // The reading's values; a BackfillFieldReading gives the values it carries.
    static FieldSample of(const FieldReading& reading);
    static QVector<FieldSample> of(const QList<FieldReading*>& readings);
};

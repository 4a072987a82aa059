// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackfillFieldReading.h"

#include "FieldSample.h"

// Holds the values last given to update() and, through forNext(), puts them at the next reading's
// time. For each sample forNext() has to come before update(), or the step would already carry the
// new values. Both leave everything as it is for null.
BackfillFieldReading::BackfillFieldReading(QObject* parent) : FieldReading(parent, false)
{
    setFields(0, 0);
    setSixMinAvg(0);
}

FieldReading* BackfillFieldReading::forNext(FieldReading* next)
{
    if (next) {
        const FieldSample sample = FieldSample::of(*next);
        sample.copyTimeTo(this);
        setSixMinAvg(sample.sixMinAvg);
        m_isPublic = sample.isPublic;
    }
    return this;
}

void BackfillFieldReading::update(FieldReading* reading)
{
    if (!reading)
        return;
    const FieldSample sample = FieldSample::of(*reading);
    setFields(sample.eField, sample.hField);
    FieldReading::setAlarmState(); // the base's own value, as near as it can come
    sample.copyTimeTo(this);
    setSixMinAvg(sample.sixMinAvg);
    m_alarmState = sample.alarmState;
    m_isPublic = sample.isPublic;
}

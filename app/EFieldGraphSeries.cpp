// SPDX-License-Identifier: GPL-3.0-or-later
#include "EFieldGraphSeries.h"

#include "FieldReading.h"

// Feeds EField() to FieldGraphSeries, which divides it by 100 and draws the steps.
EFieldGraphSeries::EFieldGraphSeries(QObject* parent) : FieldGraphSeries(parent) {}

double EFieldGraphSeries::readingValue(FieldReading* reading)
{
    return reading->EField();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExposureGraphSeries.h"

#include "FieldReading.h"

// Feeds MaxField() to the base class, where 50 percent becomes a height of 0.5.
ExposureGraphSeries::ExposureGraphSeries(QObject* parent) : FieldGraphSeries(parent) {}

double ExposureGraphSeries::readingValue(FieldReading* reading)
{
    return reading->MaxField();
}

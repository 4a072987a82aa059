// SPDX-License-Identifier: GPL-3.0-or-later
#include "HFieldGraphSeries.h"

#include "FieldReading.h"

// Supplies HField() for each reading; the inherited code builds and extends the staircase from it.
HFieldGraphSeries::HFieldGraphSeries(QObject* parent) : FieldGraphSeries(parent) {}

double HFieldGraphSeries::readingValue(FieldReading* reading)
{
    return reading->HField();
}

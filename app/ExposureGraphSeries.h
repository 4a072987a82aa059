// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldGraphSeries.h"

// The exposure of a field recording: the larger of E-field and H-field, in fractions of the
// exposure limit.
class ExposureGraphSeries : public FieldGraphSeries
{
    Q_OBJECT

public:
    explicit ExposureGraphSeries(QObject* parent = nullptr);

    double readingValue(FieldReading* reading) override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldGraphSeries.h"

// The E-field of a field recording, in fractions of the exposure limit.
class EFieldGraphSeries : public FieldGraphSeries
{
    Q_OBJECT

public:
    explicit EFieldGraphSeries(QObject* parent = nullptr);

    double readingValue(FieldReading* reading) override;
};

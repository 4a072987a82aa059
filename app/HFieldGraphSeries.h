// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldGraphSeries.h"

// The H-field of a field recording, in fractions of the exposure limit.
class HFieldGraphSeries : public FieldGraphSeries
{
    Q_OBJECT

public:
    explicit HFieldGraphSeries(QObject* parent = nullptr);

    double readingValue(FieldReading* reading) override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisBase.h"

// A time axis: values are milliseconds since 1970-01-01 00:00 UTC, as doubles. The range follows
// the data; ticks fall on round local times (whole seconds, minutes, hours or days) and are
// labelled in local time, with as much detail as their spacing needs.
class GRAPH_EXPORT DateAxis : public AxisBase
{
    Q_OBJECT

public:
    explicit DateAxis(QObject* parent = nullptr);
    ~DateAxis() override;

    double step(double lo, double hi) const override;
    double round(double value, double step) const override;
    QString describe(double value, double step) const override;
};

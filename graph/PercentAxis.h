// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisBase.h"

// An axis of fractions labelled as percentages: 1 is "100 %". Its range is fixed by the
// properties min and max (fractions, default 0 and 1), whatever the data; its ticks divide that
// range into exactly ticks equal intervals.
class GRAPH_EXPORT PercentAxis : public AxisBase
{
    Q_OBJECT
    Q_PROPERTY(double min READ minimum WRITE setMinimum NOTIFY minChanged)
    Q_PROPERTY(double max READ maximum WRITE setMaximum NOTIFY maxChanged)

public:
    explicit PercentAxis(QObject* parent = nullptr);
    ~PercentAxis() override;

    double min(double dataMin) const override;
    double max(double dataMax) const override;
    double step(double lo, double hi) const override;
    QString describe(double value, double step) const override;

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setMinimum(double min);
    void setMaximum(double max);

signals:
    void minChanged();
    void maxChanged();

private:
    double m_min = 0;
    double m_max = 1;
};

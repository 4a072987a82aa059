// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisBase.h"

// An axis of fractions labelled as percentages: 1 is "100 %". Its range is fixed by the
// properties min and max (fractions, default 0 and 1), whatever the data; its ticks divide that
// range into exactly ticks equal intervals.
//
// With fit, the top follows the data instead: the largest value with a sixth of headroom above
// it, rounded up to a whole number of round tick steps (1, 2 or 5 times a power of ten, at most
// ticks of them): a peak of 6 % gives 0..7 % in 1 % steps, one of 80 % 0..100 % in 20 % steps.
// Data that never rises above min keeps the fixed top.
class GRAPH_EXPORT PercentAxis : public AxisBase
{
    Q_OBJECT
    Q_PROPERTY(double min READ minimum WRITE setMinimum NOTIFY minChanged)
    Q_PROPERTY(double max READ maximum WRITE setMaximum NOTIFY maxChanged)
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY fitChanged)

public:
    explicit PercentAxis(QObject* parent = nullptr);
    ~PercentAxis() override;

    double min(double dataMin) const override;
    double max(double dataMax) const override;
    double step(double lo, double hi) const override;
    QString describe(double value, double step) const override;

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    bool fit() const { return m_fit; }
    void setMinimum(double min);
    void setMaximum(double max);
    void setFit(bool fit);

    // The fitted top for data reaching dataMax over min lo with ticks intervals.
    static double fittedTop(double lo, double dataMax, int ticks);

signals:
    void minChanged();
    void maxChanged();
    void fitChanged();

private:
    double m_min = 0;
    double m_max = 1;
    bool m_fit = false;
};

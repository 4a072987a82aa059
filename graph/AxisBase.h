// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graph_global.h"

#include <QObject>
#include <QString>
#include <QVector>

// One axis of a chart: it decides the range shown for the range of the data, where the ticks
// go and how a tick is labelled. Abstract: the concrete axes override describe() and whatever
// else they need.
//
// The range: min(dataMin) and max(dataMax) answer the ends of the axis for the smallest and
// largest value of the data; the default follows the data. The ticks: step(lo, hi) answers the
// distance between ticks, from ticks() (the number of intervals wanted); round(value, step)
// snaps a value onto the grid of ticks; tickValues(lo, hi) combines them.
class GRAPH_EXPORT AxisBase : public QObject
{
    Q_OBJECT
    // The number of intervals between ticks that the axis aims at.
    Q_PROPERTY(int ticks READ ticks WRITE setTicks NOTIFY ticksChanged)

public:
    ~AxisBase() override;

    virtual double min(double dataMin) const;
    virtual double max(double dataMax) const;
    virtual int ticks() const;
    virtual double round(double value, double step) const;
    virtual double step(double lo, double hi) const;
    // The label of the tick at value, where ticks are step apart.
    virtual QString describe(double value, double step) const = 0;

    void setTicks(int ticks);

    // The tick positions within [lo, hi], ascending; empty for an empty or invalid range.
    QVector<double> tickValues(double lo, double hi) const;

    // The smallest of 1, 2 and 5 times a power of ten that is not below raw (raw > 0).
    static double niceStep(double raw);

signals:
    void ticksChanged();
    // Anything that changes the picture of a chart that uses this axis.
    void changed();

protected:
    explicit AxisBase(QObject* parent = nullptr);

private:
    int m_ticks = 5;
};

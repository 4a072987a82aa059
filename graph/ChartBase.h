// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graph_global.h"

#include <QObject>
#include <QRectF>

class QPainter;

// A chart model that can paint itself. The visible item (plotitem's Chart) calls paint() with
// the rectangle to fill and repaints on changed(), which a chart emits whenever anything that
// affects its picture changes: its own properties, its axes, its series or their points.
//
// paint() reads the series' points directly: call it on the thread that owns the chart and
// its series, or while that thread is blocked (as Qt Quick does when it renders a painted item).
class GRAPH_EXPORT ChartBase : public QObject
{
    Q_OBJECT

public:
    ~ChartBase() override;

    // Paints the chart into rect, in the painter's current coordinates. Leaves the painter's
    // state as it found it and paints nothing outside rect.
    virtual void paint(QPainter* painter, const QRectF& rect) = 0;

signals:
    void changed();

protected:
    explicit ChartBase(QObject* parent = nullptr);
};

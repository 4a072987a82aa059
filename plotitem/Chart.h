// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plotitem_global.h"

#include <ChartBase.h>

#include <QPointer>
#include <QQuickPaintedItem>

// The visible chart: a painted Qt Quick item that paints its chart to fill the item, and
// paints again whenever the chart reports a change or the item changes size (Qt Quick repaints
// a painted item on resize). It paints in item coordinates into a texture of the window's
// device pixels, antialiased, so lines stay sharp on high-density screens.
//
// A very wide item (a chart zoomed far in, in a flickable) would need a texture wider than the
// graphics card allows; the texture is then narrowed to the largest allowed width and the
// picture stretched over the item, slightly softer but whole.
class PLOTITEM_EXPORT Chart : public QQuickPaintedItem
{
    Q_OBJECT
    // Not owned; a destroyed chart leaves the item empty.
    Q_PROPERTY(ChartBase* chart READ chart WRITE setChart NOTIFY chartChanged)

public:
    explicit Chart(QQuickItem* parent = nullptr);
    ~Chart() override;

    ChartBase* chart() const { return m_chart; }
    void setChart(ChartBase* chart);

    void paint(QPainter* painter) override;

    // The texture size, in item units, that keeps item size times pixelRatio within
    // maximumSide device pixels on either side; an empty size when none is needed.
    static QSize limitedTextureSize(const QSizeF& itemSize, qreal pixelRatio, int maximumSide);

signals:
    void chartChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void onChartChanged();

    QPointer<ChartBase> m_chart;
    // The graphics card's largest texture side, learnt on the render thread; 0 while unknown.
    int m_maximumTextureSide = 0;
};

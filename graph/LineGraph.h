// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AxisBase.h"
#include "ChartBase.h"
#include "GraphSeries.h"

#include <QColor>
#include <QList>
#include <QPointer>

class QFontMetricsF;
class StringFormatAxis;

// A line chart: the added series drawn over one x and one y axis, optionally with the axes'
// lines and labels and a grid at their ticks.
//
// Ranges: each axis answers its range for the range of the data of all added series (its
// min(dataMin) and max(dataMax)); without an axis the range is the data's. An empty or
// one-valued range is widened around its value so that a single level still shows.
//
// The view: the chart shows the part of its x range from viewStart to viewStart + viewLength,
// as fractions of the whole (0 and 1 at first: all of it), painted across its rectangle with
// ticks and labels for that part; a zoomed chart is a narrow view, panned by moving its start.
// The y axis answers its range for the data in view, so that an axis that follows the data
// fits the part shown.
//
// Series are not owned: a chart shows exactly the series added since the last clearSeries(),
// each once, in the order added (later ones on top), and forgets a series that is destroyed.
// Axes are not owned either; a destroyed axis is as if none was set.
class GRAPH_EXPORT LineGraph : public ChartBase
{
    Q_OBJECT
    Q_PROPERTY(AxisBase* xAxis READ xAxis WRITE setXAxis NOTIFY xAxisChanged)
    Q_PROPERTY(AxisBase* yAxis READ yAxis WRITE setYAxis NOTIFY yAxisChanged)
    // The axis lines with their tick labels; when false the series fill the whole rectangle.
    Q_PROPERTY(bool drawAxes READ drawAxes WRITE setDrawAxes NOTIFY drawAxesChanged)
    Q_PROPERTY(
        bool drawGridLines READ drawGridLines WRITE setDrawGridLines NOTIFY drawGridLinesChanged)
    Q_PROPERTY(QColor axisColor READ axisColor WRITE setAxisColor NOTIFY axisColorChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY gridColorChanged)
    // A dashed horizontal line across the plot at the y value limitValue (where it is in range).
    Q_PROPERTY(
        bool drawLimitLine READ drawLimitLine WRITE setDrawLimitLine NOTIFY drawLimitLineChanged)
    Q_PROPERTY(double limitValue READ limitValue WRITE setLimitValue NOTIFY limitLineChanged)
    Q_PROPERTY(QColor limitColor READ limitColor WRITE setLimitColor NOTIFY limitLineChanged)
    Q_PROPERTY(double viewStart READ viewStart WRITE setViewStart NOTIFY viewChanged)
    Q_PROPERTY(double viewLength READ viewLength WRITE setViewLength NOTIFY viewChanged)

public:
    explicit LineGraph(QObject* parent = nullptr);
    ~LineGraph() override;

    AxisBase* xAxis() const { return m_xAxis; }
    AxisBase* yAxis() const { return m_yAxis; }
    bool drawAxes() const { return m_drawAxes; }
    bool drawGridLines() const { return m_drawGridLines; }
    QColor axisColor() const { return m_axisColor; }
    QColor gridColor() const { return m_gridColor; }
    bool drawLimitLine() const { return m_drawLimitLine; }
    double limitValue() const { return m_limitValue; }
    QColor limitColor() const { return m_limitColor; }
    double viewStart() const { return m_viewStart; }
    double viewLength() const { return m_viewLength; }
    void setXAxis(AxisBase* axis);
    void setYAxis(AxisBase* axis);
    void setDrawAxes(bool draw);
    void setDrawGridLines(bool draw);
    void setAxisColor(const QColor& color);
    void setGridColor(const QColor& color);
    void setDrawLimitLine(bool draw);
    void setLimitValue(double value);
    void setLimitColor(const QColor& color);
    // Lengths are kept within a millionth and 1; a start that would leave the whole behind is
    // moved back when the view is used (not here, so that the two may be set in either order).
    void setViewStart(double start);
    void setViewLength(double length);

    // Removes every series from the chart (the series themselves stay as they are).
    Q_INVOKABLE void clearSeries();
    // Adds a series on top of the others; a null series or one already shown is ignored.
    Q_INVOKABLE void addSeries(GraphSeries* series);
    QList<GraphSeries*> series() const { return m_series; }

    // The whole x range and the y range shown now, as a rectangle whose top is the lowest y.
    QRectF range() const;
    // The part in view: range() with its x range cut to the view.
    Q_INVOKABLE QRectF visibleRange() const;
    // Where the x value lies in the whole x range, as a fraction (0 its start, 1 its end).
    Q_INVOKABLE double fractionOf(double value) const;

    // Where the series are drawn when the chart is painted into rect: rect itself less the room
    // for the axes' labels and half the widest line.
    Q_INVOKABLE QRectF plotRect(const QRectF& rect) const;
    // The horizontal place of the x value on a chart painted width wide (showing its view),
    // and back.
    Q_INVOKABLE double xToPixel(double value, double width) const;
    Q_INVOKABLE double pixelToX(double pixel, double width) const;

    void paint(QPainter* painter, const QRectF& rect) override;

signals:
    void xAxisChanged();
    void yAxisChanged();
    void drawAxesChanged();
    void drawGridLinesChanged();
    void axisColorChanged();
    void gridColorChanged();
    void drawLimitLineChanged();
    void limitLineChanged();
    void viewChanged();

private:
    void setAxis(QPointer<AxisBase>& member, AxisBase* axis);
    void removeSeries(GraphSeries* series);
    const AxisBase& axisOr(const AxisBase* axis) const;
    // The x range of the data with the axis' answer, and the view's part of it.
    void xRange(double* lo, double* hi) const;
    void viewPart(double* lo, double* hi) const;
    QRectF rangeFor(double xLo, double xHi) const;
    QRectF plotArea(const QRectF& rect, const QRectF& range, const QFontMetricsF& metrics) const;
    void paintLimitLine(QPainter* painter, const QRectF& area, const QRectF& range) const;
    void paintGrid(QPainter* painter, const QRectF& area, const QRectF& range) const;
    void paintAxes(QPainter* painter, const QRectF& rect, const QRectF& area,
                   const QRectF& range) const;

    QPointer<AxisBase> m_xAxis;
    QPointer<AxisBase> m_yAxis;
    QList<GraphSeries*> m_series;
    bool m_drawAxes = true;
    bool m_drawGridLines = true;
    QColor m_axisColor = QColor(0x88, 0x88, 0x88);
    QColor m_gridColor = QColor(0x33, 0x33, 0x33);
    bool m_drawLimitLine = false;
    double m_limitValue = 1;
    QColor m_limitColor = QColor(0xd4, 0x3f, 0x3a);
    double m_viewStart = 0;
    double m_viewLength = 1;
    // Ticks and labels of an axis that is not set.
    StringFormatAxis* m_plainAxis;
};

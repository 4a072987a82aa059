// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QVector>

class GraphSeries;
class QPainter;

// Draws series into a plot area for a given data range, fast enough for half a million points.
//
// For a series whose x values ascend, the visible part is found by binary search; only the
// vertices in view (and one on either side, cut at the edge) are walked. Then, by density:
//
// - Sparse (no more vertices in view than device pixel columns): the segments are stroked
//   with the series' pen, round caps and joins, as short polylines. Vertices that share a
//   device column are thinned to the column's first, lowest, highest and last, in their
//   order, so the line still covers every value. Short runs join seamlessly and keep the
//   antialiasing rasteriser's work small (one long antialiased polyline costs seconds).
// - Dense: stroking would pile up hundreds of overlapping strokes per column, and the
//   rasteriser's cost grows with every stroke's height (noisy data: seconds). Instead each
//   device column gets the span of heights that the segments pass through over it, widened
//   by the pen (half its width up and down, its width sideways), and the union of the spans
//   is filled as an antialiased band. That is the stroked line's ink, to the device pixel,
//   at the cost of a few polygons: every peak of one sample shows.
//
// Series whose x values do not ascend are stroked point by point without thinning.
class SeriesPainter
{
public:
    // Points per polyline: the overlap of one point per run keeps the line unbroken.
    static constexpr int RunLength = 64;

    SeriesPainter(QPainter* painter, const QRectF& area, double xLo, double xHi, double yLo,
                  double yHi);

    // Draws the series. The painter's pen and brush are left changed.
    void draw(const GraphSeries& series);

private:
    struct Column
    {
        qint64 index = 0; // device pixel column
        int first = -1, last = -1, lowest = -1, highest = -1;
        QPointF firstPoint, lastPoint, lowestPoint, highestPoint;
    };

    QPointF map(const QPointF& p) const;
    QPointF clampFar(QPointF p) const;
    QPointF cutAtEdge(const QPointF& outside, const QPointF& inside) const;
    qint64 columnOf(double px) const;
    double columnEdge(qint64 column) const;

    void drawSorted(const QVector<QPointF>& vertices);
    void drawUnsorted(const QVector<QPointF>& vertices);

    void addToColumn(int index, const QPointF& point, double dataY);
    void flushColumn();
    void emitPoint(const QPointF& point);
    void endLine();

    void startBand();
    void addSegment(const QPointF& from, const QPointF& to);
    void fillBand();

    QPainter* m_painter;
    QRectF m_area;
    double m_xLo, m_xHi, m_yLo, m_yHi;
    double m_scaleX, m_scaleY;
    // Device pixels per unit of the painter's x, and the offset of its x origin.
    double m_deviceScale = 1, m_deviceOffset = 0;
    QPen m_pen;

    // Stroking: the column being thinned and the polyline being built.
    Column m_column;
    double m_lowestY = 0, m_highestY = 0;
    QVector<QPointF> m_run;

    // The band: from device column m_firstColumn on, the lowest and highest painter y that
    // the line passes through over each column (top above bottom; empty while top > bottom).
    qint64 m_firstColumn = 0;
    QVector<double> m_top;
    QVector<double> m_bottom;
};

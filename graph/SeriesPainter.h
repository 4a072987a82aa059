#pragma once

#include <QPointF>
#include <QRectF>
#include <QVector>

class GraphSeries;
class QPainter;

// Draws series into a plot area for a given data range, fast enough for half a million points.
//
// The visible part of a series whose x values ascend is found by binary search; only the
// vertices in view (and one on either side, cut at the edge) are walked. Vertices that fall
// into the same device pixel column are thinned to the column's first, lowest, highest and
// last vertex, in their original order: the drawn line still covers every value, so a single
// spike survives, but no column costs more than four points. The line is drawn as short
// polylines with round caps and joins, which join seamlessly and keep the antialiasing
// rasteriser's work small (one long antialiased polyline costs seconds).
//
// Series whose x values do not ascend are drawn point by point without thinning.
class SeriesPainter
{
public:
    // Points per polyline. Short runs keep each stroke cheap; the overlap of one point per run
    // keeps the line unbroken.
    static constexpr int RunLength = 64;

    SeriesPainter(QPainter* painter, const QRectF& area, double xLo, double xHi, double yLo,
                  double yHi);

    // Draws the series with its own pen. The painter's pen is left changed.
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
    void drawSorted(const QVector<QPointF>& vertices);
    void drawUnsorted(const QVector<QPointF>& vertices);
    void addToColumn(int index, const QPointF& point, double dataY);
    void flushColumn();
    void emitPoint(const QPointF& point);
    void endLine();

    QPainter* m_painter;
    QRectF m_area;
    double m_xLo, m_xHi, m_yLo, m_yHi;
    double m_scaleX, m_scaleY;
    // Device pixels per unit of the painter's x, and the offset of its x origin.
    double m_deviceScale = 1, m_deviceOffset = 0;
    double m_lowestY = 0, m_highestY = 0;
    Column m_column;
    QVector<QPointF> m_run;
};

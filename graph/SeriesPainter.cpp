#include "SeriesPainter.h"

#include "GraphSeries.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {
// Points further than this many areas outside are pulled in: the rasteriser slows down (and
// eventually overflows) with distant coordinates, and a line that far out is vertical anyway.
constexpr double FarAway = 64;
} // namespace

SeriesPainter::SeriesPainter(QPainter* painter, const QRectF& area, double xLo, double xHi,
                             double yLo, double yHi)
    : m_painter(painter), m_area(area), m_xLo(xLo), m_xHi(xHi), m_yLo(yLo), m_yHi(yHi),
      m_scaleX(area.width() / (xHi - xLo)), m_scaleY(area.height() / (yHi - yLo))
{
    const QTransform device = painter->deviceTransform();
    if (device.type() <= QTransform::TxScale && device.m11() > 0) {
        m_deviceScale = device.m11();
        m_deviceOffset = device.dx();
    }
    m_run.reserve(RunLength + 1);
}

void SeriesPainter::draw(const GraphSeries& series)
{
    const QVector<QPointF>& vertices = series.vertices();
    if (vertices.size() < 2 || series.strokeWeight() <= 0 || !series.strokeColor().isValid())
        return;
    m_painter->setPen(QPen(series.strokeColor(), series.strokeWeight(), Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin));
    m_painter->setBrush(Qt::NoBrush);
    m_run.clear();
    m_column = Column();
    if (series.isSortedByX())
        drawSorted(vertices);
    else
        drawUnsorted(vertices);
}

QPointF SeriesPainter::map(const QPointF& p) const
{
    return QPointF(m_area.left() + (p.x() - m_xLo) * m_scaleX,
                   m_area.bottom() - (p.y() - m_yLo) * m_scaleY);
}

QPointF SeriesPainter::clampFar(QPointF p) const
{
    const double marginX = m_area.width() * FarAway + 1000;
    const double marginY = m_area.height() * FarAway + 1000;
    p.setX(qBound(m_area.left() - marginX, p.x(), m_area.right() + marginX));
    p.setY(qBound(m_area.top() - marginY, p.y(), m_area.bottom() + marginY));
    return p;
}

// The point where the segment from inside to outside leaves the area's x range by a pixel,
// in mapped coordinates.
QPointF SeriesPainter::cutAtEdge(const QPointF& outside, const QPointF& inside) const
{
    const double edge = outside.x() < m_area.left() ? m_area.left() - 1 : m_area.right() + 1;
    if ((outside.x() - edge) * (inside.x() - edge) >= 0 || outside.x() == inside.x())
        return outside;
    const double t = (edge - inside.x()) / (outside.x() - inside.x());
    return QPointF(edge, inside.y() + t * (outside.y() - inside.y()));
}

qint64 SeriesPainter::columnOf(double px) const
{
    return static_cast<qint64>(std::floor(px * m_deviceScale + m_deviceOffset));
}

void SeriesPainter::drawSorted(const QVector<QPointF>& vertices)
{
    const auto byX = [](const QPointF& p, double x) { return p.x() < x; };
    const auto xBefore = [](double x, const QPointF& p) { return x < p.x(); };
    const int n = vertices.size();
    // The first vertex in view and the first one beyond it; one more on each side carries the
    // segments that enter and leave the view.
    const int firstIn =
        int(std::lower_bound(vertices.cbegin(), vertices.cend(), m_xLo, byX) - vertices.cbegin());
    const int firstBeyond = int(
        std::upper_bound(vertices.cbegin(), vertices.cend(), m_xHi, xBefore) - vertices.cbegin());
    const int begin = std::max(firstIn - 1, 0);
    const int end = std::min(firstBeyond + 1, n);

    for (int i = begin; i < end; ++i) {
        const QPointF& vertex = vertices[i];
        if (!std::isfinite(vertex.y())) {
            endLine();
            continue;
        }
        QPointF point = map(vertex);
        // The two vertices outside the view are cut back to its edge, along their segment.
        if (i < firstIn && i + 1 < n && std::isfinite(vertices[i + 1].y()))
            point = cutAtEdge(point, map(vertices[i + 1]));
        else if (i >= firstBeyond && i > 0 && std::isfinite(vertices[i - 1].y()))
            point = cutAtEdge(point, map(vertices[i - 1]));
        addToColumn(i, clampFar(point), vertex.y());
    }
    endLine();
}

void SeriesPainter::drawUnsorted(const QVector<QPointF>& vertices)
{
    for (const QPointF& vertex : vertices) {
        if (!std::isfinite(vertex.x()) || !std::isfinite(vertex.y())) {
            endLine();
            continue;
        }
        emitPoint(clampFar(map(vertex)));
    }
    endLine();
}

void SeriesPainter::addToColumn(int index, const QPointF& point, double dataY)
{
    const qint64 column = columnOf(point.x());
    if (m_column.first >= 0 && column != m_column.index)
        flushColumn();
    if (m_column.first < 0) {
        m_column.index = column;
        m_column.first = m_column.last = m_column.lowest = m_column.highest = index;
        m_column.firstPoint = m_column.lastPoint = m_column.lowestPoint = m_column.highestPoint =
            point;
        m_lowestY = m_highestY = dataY;
        return;
    }
    m_column.last = index;
    m_column.lastPoint = point;
    if (dataY < m_lowestY) {
        m_lowestY = dataY;
        m_column.lowest = index;
        m_column.lowestPoint = point;
    }
    if (dataY > m_highestY) {
        m_highestY = dataY;
        m_column.highest = index;
        m_column.highestPoint = point;
    }
}

void SeriesPainter::flushColumn()
{
    if (m_column.first < 0)
        return;
    const Column c = m_column;
    m_column = Column();
    emitPoint(c.firstPoint);
    // The extremes in the order the line visits them, each once.
    const bool lowestFirst = c.lowest < c.highest;
    const int inner[2] = {lowestFirst ? c.lowest : c.highest, lowestFirst ? c.highest : c.lowest};
    const QPointF innerPoint[2] = {lowestFirst ? c.lowestPoint : c.highestPoint,
                                   lowestFirst ? c.highestPoint : c.lowestPoint};
    for (int k = 0; k < 2; ++k) {
        if (inner[k] != c.first && inner[k] != c.last && (k == 0 || inner[1] != inner[0]))
            emitPoint(innerPoint[k]);
    }
    if (c.last != c.first)
        emitPoint(c.lastPoint);
}

void SeriesPainter::emitPoint(const QPointF& point)
{
    m_run.append(point);
    if (m_run.size() > RunLength) {
        m_painter->drawPolyline(m_run.constData(), m_run.size());
        m_run.clear();
        m_run.append(point);
    }
}

void SeriesPainter::endLine()
{
    flushColumn();
    if (m_run.size() >= 2)
        m_painter->drawPolyline(m_run.constData(), m_run.size());
    m_run.clear();
}

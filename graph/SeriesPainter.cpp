// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeriesPainter.h"

#include "GraphSeries.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {
// Points further than this many areas outside are pulled in: the rasteriser slows down (and
// eventually overflows) with distant coordinates, and a line that far out is vertical anyway.
constexpr double FarAway = 64;
// The widest pen, in device pixels, that the band spreads sideways.
constexpr int MaximumSpread = 16;
// Columns per filled polygon. The rasteriser keeps each scanline's crossings in a list whose
// cost grows with the square of their number; a jagged band thousands of columns long takes a
// second, in pieces milliseconds. Pieces meet on whole device pixels, so no seam shows.
constexpr int BandPiece = 128;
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
    m_pen = QPen(series.strokeColor(), series.strokeWeight(), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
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
    // floor() without the library call: coordinates are clamped far below 2^62.
    const double device = px * m_deviceScale + m_deviceOffset;
    const auto truncated = static_cast<qint64>(device);
    return truncated - (device < double(truncated));
}

// The painter x of the left edge of a device column.
double SeriesPainter::columnEdge(qint64 column) const
{
    return (double(column) - m_deviceOffset) / m_deviceScale;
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
    const auto mapped = [&](int i) {
        QPointF point = map(vertices[i]);
        // The two vertices outside the view are cut back to its edge, along their segment.
        if (i < firstIn && i + 1 < n && std::isfinite(vertices[i + 1].y()))
            point = cutAtEdge(point, map(vertices[i + 1]));
        else if (i >= firstBeyond && i > 0 && std::isfinite(vertices[i - 1].y()))
            point = cutAtEdge(point, map(vertices[i - 1]));
        return clampFar(point);
    };

    const qint64 columns = columnOf(m_area.right()) - columnOf(m_area.left()) + 1;
    if (end - begin > columns) {
        // The hot loop of a long recording: half a million vertices per paint.
        startBand();
        const double originX = m_area.left() - m_xLo * m_scaleX;
        const double originY = m_area.bottom() + m_yLo * m_scaleY;
        const double farTop = m_area.top() - (m_area.height() * FarAway + 1000);
        const double farBottom = m_area.bottom() + (m_area.height() * FarAway + 1000);
        const qint64 count = m_top.size();
        bool joined = false; // whether the previous vertex starts a segment
        QPointF previous;
        qint64 previousColumn = 0;
        for (int i = begin; i < end; ++i) {
            const QPointF& vertex = vertices[i];
            if (!std::isfinite(vertex.y())) {
                joined = false;
                continue;
            }
            // Inner vertices lie in the x range; only the two ends may need cutting.
            const QPointF point =
                (i == begin || i == end - 1)
                    ? mapped(i)
                    : QPointF(originX + vertex.x() * m_scaleX,
                              qBound(farTop, originY - vertex.y() * m_scaleY, farBottom));
            const qint64 column = columnOf(point.x());
            const qint64 index = column - m_firstColumn;
            if (joined && column == previousColumn && index >= 0 && index < count) {
                double& top = m_top[int(index)];
                double& bottom = m_bottom[int(index)];
                top = std::min(top, std::min(previous.y(), point.y()));
                bottom = std::max(bottom, std::max(previous.y(), point.y()));
            } else if (joined) {
                addSegment(previous, point);
            }
            previous = point;
            previousColumn = column;
            joined = true;
        }
        fillBand();
        return;
    }

    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
    for (int i = begin; i < end; ++i) {
        if (!std::isfinite(vertices[i].y())) {
            endLine();
            continue;
        }
        addToColumn(i, mapped(i), vertices[i].y());
    }
    endLine();
}

void SeriesPainter::drawUnsorted(const QVector<QPointF>& vertices)
{
    m_painter->setPen(m_pen);
    m_painter->setBrush(Qt::NoBrush);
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

void SeriesPainter::startBand()
{
    // From one column left of the area to one right of it: vertices outside are cut there.
    m_firstColumn = columnOf(m_area.left() - 1) - 1;
    const int count = int(columnOf(m_area.right() + 1) + 2 - m_firstColumn);
    m_top.fill(HUGE_VAL, count);
    m_bottom.fill(-HUGE_VAL, count);
}

void SeriesPainter::addSegment(const QPointF& from, const QPointF& to)
{
    const qint64 count = m_top.size();
    const auto include = [&](qint64 column, double y1, double y2) {
        const qint64 index = column - m_firstColumn;
        if (index < 0 || index >= count)
            return;
        double& top = m_top[int(index)];
        double& bottom = m_bottom[int(index)];
        top = std::min(top, std::min(y1, y2));
        bottom = std::max(bottom, std::max(y1, y2));
    };
    const qint64 first = columnOf(from.x());
    const qint64 last = columnOf(to.x());
    if (first == last) {
        include(first, from.y(), to.y());
        return;
    }
    // Across several columns: in each, the heights of the part over that column.
    const double slope = (to.y() - from.y()) / (to.x() - from.x());
    const qint64 lo = std::max(first, m_firstColumn);
    const qint64 hi = std::min(last, m_firstColumn + count - 1);
    for (qint64 column = lo; column <= hi; ++column) {
        const double left = std::max(from.x(), columnEdge(column));
        const double right = std::min(to.x(), columnEdge(column + 1));
        include(column, from.y() + (left - from.x()) * slope,
                from.y() + (right - from.x()) * slope);
    }
}

void SeriesPainter::fillBand()
{
    const int count = m_top.size();
    // A pen w device pixels wide covers w columns: each column's span also inks the next
    // w - 1 columns to its right. Right to left, so that every column reads unwidened spans.
    const int spread = qBound(0, qRound(m_pen.widthF() * m_deviceScale) - 1, MaximumSpread);
    for (int c = count - 1; c > 0 && spread > 0; --c) {
        for (int k = 1; k <= spread && k <= c; ++k) {
            m_top[c] = std::min(m_top[c], m_top[c - k]);
            m_bottom[c] = std::max(m_bottom[c], m_bottom[c - k]);
        }
    }

    const double half = m_pen.widthF() / 2;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(m_pen.color());
    QPolygonF band;
    for (int c = 0; c < count;) {
        if (!(m_top[c] <= m_bottom[c])) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < count && last + 1 - c < BandPiece &&
               m_top[last + 1] <= m_bottom[last + 1])
            ++last;
        // Each column's span is a rectangle one device pixel wide; the band is their union,
        // traced along the upper edge left to right and back along the lower edge. Corners
        // lie on whole device pixels, so a level run stays one straight edge and a step one
        // sharp vertical; only the heights are antialiased.
        band.clear();
        band.reserve(4 * (last - c + 1));
        for (int k = c; k <= last; ++k) {
            const double y = m_top[k] - half;
            if (k == c || y != m_top[k - 1] - half) {
                band.append(QPointF(columnEdge(m_firstColumn + k), y));
                band.append(QPointF(columnEdge(m_firstColumn + k + 1), y));
            } else {
                band.last().setX(columnEdge(m_firstColumn + k + 1));
            }
        }
        for (int k = last; k >= c; --k) {
            const double y = m_bottom[k] + half;
            if (k == last || y != m_bottom[k + 1] + half) {
                band.append(QPointF(columnEdge(m_firstColumn + k + 1), y));
                band.append(QPointF(columnEdge(m_firstColumn + k), y));
            } else {
                band.last().setX(columnEdge(m_firstColumn + k));
            }
        }
        m_painter->drawPolygon(band);
        c = last + 1;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "GraphSeries.h"

#include <algorithm>
#include <cmath>

GraphSeries::GraphSeries(QObject* parent) : QObject(parent) {}

GraphSeries::~GraphSeries() = default;

void GraphSeries::setLabel(const QString& label)
{
    // An equal value returns before the signal, so bindings that write the property back settle
    // instead of looping.
    if (label == m_label)
        return;
    m_label = label;
    emit labelChanged();
}

void GraphSeries::setStrokeColor(const QColor& color)
{
    if (color == m_strokeColor)
        return;
    m_strokeColor = color;
    emit strokeColorChanged();
}

void GraphSeries::setStrokeWeight(double weight)
{
    // A negative or non-finite width would make the painter fall back to odd defaults.
    if (!std::isfinite(weight) || weight < 0)
        weight = 0;
    // Compared after the clamp: -3 or NaN on a series already at 0 emits nothing. An unclamped NaN
    // would equal no stored value and signal on every call.
    if (weight == m_strokeWeight)
        return;
    m_strokeWeight = weight;
    emit strokeWeightChanged();
}

void GraphSeries::setVertices(const QList<QPointF>& vertices)
{
    takeVertices(vertices.toVector());
}

void GraphSeries::setVertices(QVector<QPointF> vertices)
{
    takeVertices(std::move(vertices));
}

void GraphSeries::clear()
{
    takeVertices(QVector<QPointF>());
}

// Leaves the summaries of the untouched blocks alone. With 5000 points and keep = 4500, block 4500
// / 1024 = 4 is summarised again from point 4096, while blocks 0 to 3 stay as they are.
void GraphSeries::replaceTail(int keep, const QVector<QPointF>& tail)
{
    // A keep outside the list is clamped: a negative one replaces everything, one past the end
    // only appends.
    keep = qBound(0, keep, m_vertices.size());
    if (keep < m_vertices.size())
        m_vertices.resize(keep);
    m_vertices.append(tail);
    summarizeFrom(keep);
    emit verticesChanged();
}

void GraphSeries::takeVertices(QVector<QPointF> vertices)
{
    m_vertices = std::move(vertices);
    m_blocks.clear();
    summarizeFrom(0);
    // Emitted last, so that a slot asking for bounds() or yBoundsBetween() gets answers that match
    // the new points.
    emit verticesChanged();
}

// Has to follow each change of m_vertices: yBoundsBetween() finds a block by point index /
// BlockSize, so there must be one block for every 1024 points begun, the last one possibly
// shorter.
void GraphSeries::summarizeFrom(int from)
{
    const int count = m_vertices.size();
    const int firstBlock = from / BlockSize;
    // Only blocks wholly before `from` are kept. With from = 2048, blocks 0 and 1 stay, because
    // point 2048 opens block 2.
    m_blocks.resize(std::min(firstBlock, m_blocks.size()));
    for (int start = firstBlock * BlockSize; start < count; start += BlockSize) {
        Block block;
        const int end = std::min(start + BlockSize, count);
        double previousX = -HUGE_VAL;
        block.firstX = m_vertices[start].x();
        block.lastX = m_vertices[end - 1].x();
        for (int i = start; i < end; ++i) {
            const double x = m_vertices[i].x();
            const double y = m_vertices[i].y();
            // NaN compares false with everything, so finiteness needs its own test. Equal x values
            // still count as ascending, which allows vertical steps.
            if (!std::isfinite(x) || x < previousX)
                block.sorted = false;
            else
                previousX = x;
            // One bad coordinate keeps the whole point out of the bounds, but a bad y alone leaves
            // the block sorted.
            if (!std::isfinite(x) || !std::isfinite(y))
                continue;
            if (!block.any) {
                block.minX = block.maxX = x;
                block.minY = block.maxY = y;
                block.any = true;
                continue;
            }
            block.minX = std::min(block.minX, x);
            block.maxX = std::max(block.maxX, x);
            block.minY = std::min(block.minY, y);
            block.maxY = std::max(block.maxY, y);
        }
        m_blocks.append(block);
    }

    // The whole: the blocks' bounds together, and sorted when every block is and each one
    // starts no lower than the one before it ended.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    bool sorted = true;
    for (int b = 0; b < m_blocks.size(); ++b) {
        const Block& block = m_blocks[b];
        if (!block.sorted || (b > 0 && block.firstX < m_blocks[b - 1].lastX))
            sorted = false;
        if (!block.any)
            continue;
        if (!any) {
            minX = block.minX;
            maxX = block.maxX;
            minY = block.minY;
            maxY = block.maxY;
            any = true;
            continue;
        }
        minX = std::min(minX, block.minX);
        maxX = std::max(maxX, block.maxX);
        minY = std::min(minY, block.minY);
        maxY = std::max(maxY, block.maxY);
    }
    // Tells "no finite point" apart from a single point at (0, 0), whose rectangle has no size
    // either.
    m_hasBounds = any;
    m_bounds = any ? QRectF(QPointF(minX, minY), QPointF(maxX, maxY)) : QRectF();
    m_sortedByX = sorted;
}

bool GraphSeries::yBoundsBetween(double lo, double hi, double* minY, double* maxY) const
{
    // Written as a negated comparison so that a NaN at either end is refused too.
    if (!m_hasBounds || !(hi >= lo))
        return false;
    if (!m_sortedByX) {
        *minY = m_bounds.top();
        *maxY = m_bounds.bottom();
        return true;
    }
    // The first point at or after lo and the first one after hi, widened by one on each side.
    const auto byX = [](const QPointF& p, double x) { return p.x() < x; };
    const auto xBefore = [](double x, const QPointF& p) { return x < p.x(); };
    const int n = m_vertices.size();
    // For x = 0, 10, 20, 30, 40 with lo = 12 and hi = 28, lower_bound gives 2 and begin becomes 1;
    // upper_bound gives 3 and end, which is exclusive, becomes 4. The points at 10, 20 and 30 are
    // taken.
    const int begin =
        std::max(int(std::lower_bound(m_vertices.cbegin(), m_vertices.cend(), lo, byX) -
                     m_vertices.cbegin()) -
                     1,
                 0);
    const int end =
        std::min(int(std::upper_bound(m_vertices.cbegin(), m_vertices.cend(), hi, xBefore) -
                     m_vertices.cbegin()) +
                     1,
                 n);
    bool any = false;
    double low = 0, high = 0;
    const auto take = [&](double y) {
        if (!std::isfinite(y))
            return;
        low = any ? std::min(low, y) : y;
        high = any ? std::max(high, y) : y;
        any = true;
    };
    // Whole blocks inside by their summary, the partial ones at the ends point by point.
    for (int i = begin; i < end;) {
        const int block = i / BlockSize;
        const int blockEnd = std::min((block + 1) * BlockSize, n);
        // A summary covers its whole block, so it may stand in only when the walk enters at the
        // block's first point and the block ends within the range.
        if (i == block * BlockSize && blockEnd <= end) {
            if (m_blocks[block].any) {
                take(m_blocks[block].minY);
                take(m_blocks[block].maxY);
            }
            i = blockEnd;
            continue;
        }
        const int stop = std::min(blockEnd, end);
        for (; i < stop; ++i) {
            if (std::isfinite(m_vertices[i].x()))
                take(m_vertices[i].y());
        }
    }
    // Reached when the points in the part have no finite y, for instance inside a gap in the data.
    if (!any)
        return false;
    *minY = low;
    *maxY = high;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graph_global.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// One line of a chart: its points, joined by straight segments in list order, drawn in
// strokeColor at strokeWeight pixels. A series may be shown by several charts; it does not know
// them, they follow its signals.
//
// Alongside the points the series keeps two facts derived from them when they are set (and
// never otherwise, so they cannot go stale): the bounds of the finite points and whether the
// x values ascend, which lets a chart find the visible part by binary search. Both are kept per
// block of points as well, so that replacing the tail of a long series (a recording that grows
// while it is shown) costs the tail and a pass over the blocks, not a pass over every point.
class GRAPH_EXPORT GraphSeries : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QColor strokeColor READ strokeColor WRITE setStrokeColor NOTIFY strokeColorChanged)
    // Line width in pixels.
    Q_PROPERTY(
        double strokeWeight READ strokeWeight WRITE setStrokeWeight NOTIFY strokeWeightChanged)

public:
    explicit GraphSeries(QObject* parent = nullptr);
    ~GraphSeries() override;

    QString label() const { return m_label; }
    QColor strokeColor() const { return m_strokeColor; }
    double strokeWeight() const { return m_strokeWeight; }
    void setLabel(const QString& label);
    void setStrokeColor(const QColor& color);
    void setStrokeWeight(double weight);

    // Replaces all points and emits verticesChanged(). The QVector form takes the list without
    // a copy when it is moved in.
    void setVertices(const QList<QPointF>& vertices);
    void setVertices(QVector<QPointF> vertices);
    // Keeps the first `keep` points (at most all of them), replaces the rest by tail and emits
    // verticesChanged().
    void replaceTail(int keep, const QVector<QPointF>& tail);
    // Removes all points and emits verticesChanged().
    void clear();

    const QVector<QPointF>& vertices() const { return m_vertices; }
    // The smallest rectangle holding every point with finite coordinates; null when there is
    // none. Its top is the smallest y.
    QRectF bounds() const { return m_bounds; }
    bool hasBounds() const { return m_hasBounds; }
    // True when every x is finite and no x is smaller than the one before it.
    bool isSortedByX() const { return m_sortedByX; }
    // The smallest and largest finite y of the part of the line drawn between x values lo and
    // hi: the points there and the nearest one on either side (their segments cross into the
    // part; for a staircase these are the levels in force at lo and hi). False, leaving the
    // outputs alone, when no point is there. A series whose x values do not ascend answers its
    // bounds. Costs a pass over the blocks and at most two blocks' points.
    bool yBoundsBetween(double lo, double hi, double* minY, double* maxY) const;

signals:
    void labelChanged();
    void strokeColorChanged();
    void strokeWeightChanged();
    void verticesChanged();

private:
    // What the points of one block give: the bounds of its finite points, whether its x values
    // are all finite and ascend, and its first and last x.
    struct Block
    {
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        bool any = false;
        bool sorted = true;
        double firstX = 0, lastX = 0;
    };
    static constexpr int BlockSize = 1024;

    void takeVertices(QVector<QPointF> vertices);
    // Summarises the blocks from the one that holds point `from` to the end, then the whole.
    void summarizeFrom(int from);

    QString m_label;
    QColor m_strokeColor = QColor(Qt::black);
    double m_strokeWeight = 1;
    QVector<QPointF> m_vertices;
    QRectF m_bounds;
    bool m_hasBounds = false;
    bool m_sortedByX = true;
    QVector<Block> m_blocks;
};

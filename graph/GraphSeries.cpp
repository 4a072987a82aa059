#include "GraphSeries.h"

#include <cmath>

GraphSeries::GraphSeries(QObject* parent) : QObject(parent) {}

GraphSeries::~GraphSeries() = default;

void GraphSeries::setLabel(const QString& label)
{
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

void GraphSeries::takeVertices(QVector<QPointF> vertices)
{
    m_vertices = std::move(vertices);

    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    bool sorted = true;
    double previousX = -HUGE_VAL;
    for (const QPointF& p : qAsConst(m_vertices)) {
        const double x = p.x();
        const double y = p.y();
        if (!std::isfinite(x) || x < previousX)
            sorted = false;
        else
            previousX = x;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        if (!any) {
            minX = maxX = x;
            minY = maxY = y;
            any = true;
            continue;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    m_hasBounds = any;
    m_bounds = any ? QRectF(QPointF(minX, minY), QPointF(maxX, maxY)) : QRectF();
    m_sortedByX = sorted;
    emit verticesChanged();
}

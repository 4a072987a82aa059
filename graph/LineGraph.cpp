// SPDX-License-Identifier: GPL-3.0-or-later
#include "LineGraph.h"

#include "SeriesPainter.h"
#include "StringFormatAxis.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Room between tick labels and the axis line, in pixels.
constexpr double LabelGap = 4;
// Shared by plotRect() and paint(). Both measure labels to place the plot area, so a different
// size in one of them would shift xToPixel() and pixelToX() against the picture.
constexpr double LabelPixelSize = 10;

// An interval fit to map onto pixels: finite, ascending and not empty.
void makeUsable(double& lo, double& hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0;
        hi = 1;
        return;
    }
    if (hi < lo)
        std::swap(lo, hi);
    // The limit grows with the value, since doubles near a time such as 2e12 ms are spaced more
    // coarsely. A lone value of 20 becomes 19.5 to 20.5; a lone 2e12 gets 2e6 on either side.
    if (hi - lo <= std::fabs(lo) * 1e-12) {
        // One value: centre it. Relative room for large values (dates), half a unit for small.
        const double pad = std::max(std::fabs(lo) * 1e-6, 0.5);
        lo -= pad;
        hi += pad;
    }
}

// The middle of the pixel that holds position: 12.1 and 12.9 both give 12.5. Grid, axis and limit
// lines use it so that a thin line falls on one pixel row or column rather than on the border
// between two.
double pixelCentre(double position)
{
    return std::floor(position) + 0.5;
}
} // namespace

// The plain axis stands in wherever no axis is set, see axisOr(). As a child object it is deleted
// together with the chart.
LineGraph::LineGraph(QObject* parent) : ChartBase(parent), m_plainAxis(new StringFormatAxis(this))
{
}

LineGraph::~LineGraph() = default;

void LineGraph::setXAxis(AxisBase* axis)
{
    if (axis == m_xAxis)
        return;
    setAxis(m_xAxis, axis);
    emit xAxisChanged();
    emit changed();
}

void LineGraph::setYAxis(AxisBase* axis)
{
    if (axis == m_yAxis)
        return;
    setAxis(m_yAxis, axis);
    emit yAxisChanged();
    emit changed();
}

// Shared by both axis setters, which have already returned if the axis is the same one and which
// emit the signals afterwards. The chart does not take ownership: it holds a QPointer and only
// listens.
void LineGraph::setAxis(QPointer<AxisBase>& member, AxisBase* axis)
{
    if (member)
        disconnect(member, nullptr, this, nullptr);
    member = axis;
    if (!axis)
        return;
    connect(axis, &AxisBase::changed, this, &ChartBase::changed);
    // The QPointer turns null by itself; the picture changes with it.
    connect(axis, &QObject::destroyed, this, &ChartBase::changed);
}

void LineGraph::setDrawAxes(bool draw)
{
    if (draw == m_drawAxes)
        return;
    m_drawAxes = draw;
    emit drawAxesChanged();
    emit changed();
}

void LineGraph::setDrawGridLines(bool draw)
{
    if (draw == m_drawGridLines)
        return;
    m_drawGridLines = draw;
    emit drawGridLinesChanged();
    emit changed();
}

void LineGraph::setAxisColor(const QColor& color)
{
    if (color == m_axisColor)
        return;
    m_axisColor = color;
    emit axisColorChanged();
    emit changed();
}

void LineGraph::setGridColor(const QColor& color)
{
    if (color == m_gridColor)
        return;
    m_gridColor = color;
    emit gridColorChanged();
    emit changed();
}

void LineGraph::setDrawLimitLine(bool draw)
{
    if (draw == m_drawLimitLine)
        return;
    m_drawLimitLine = draw;
    emit drawLimitLineChanged();
    emit changed();
}

// The value may lie outside the data or be NaN. It does not stretch the y range, and
// paintLimitLine() then leaves the line out.
void LineGraph::setLimitValue(double value)
{
    if (value == m_limitValue)
        return;
    m_limitValue = value;
    // One signal serves both the value and the colour of the limit line; setLimitColor() emits it
    // too.
    emit limitLineChanged();
    emit changed();
}

void LineGraph::setLimitColor(const QColor& color)
{
    if (color == m_limitColor)
        return;
    m_limitColor = color;
    emit limitLineChanged();
    emit changed();
}

void LineGraph::clearSeries()
{
    // Drops the destroyed() connection as well, so a series deleted later no longer calls back
    // into this chart. The series themselves are not deleted.
    for (GraphSeries* series : qAsConst(m_series))
        disconnect(series, nullptr, this, nullptr);
    m_series.clear();
    emit changed();
}

void LineGraph::addSeries(GraphSeries* series)
{
    if (!series) {
        qWarning("LineGraph: a null series cannot be added");
        return;
    }
    // Adding a series twice would draw it twice and connect its signals twice, so that each change
    // would repaint twice.
    if (m_series.contains(series))
        return;
    m_series.append(series);
    connect(series, &GraphSeries::verticesChanged, this, &ChartBase::changed);
    connect(series, &GraphSeries::strokeColorChanged, this, &ChartBase::changed);
    connect(series, &GraphSeries::strokeWeightChanged, this, &ChartBase::changed);
    // The list holds raw pointers that range and paint code dereference, so a dying series has to
    // leave it at once. Passing this as context ends the connection when the chart goes first.
    connect(series, &QObject::destroyed, this, [this, series] { removeSeries(series); });
    emit changed();
}

void LineGraph::removeSeries(GraphSeries* series)
{
    // Called from the series' QObject destructor: only the address is compared. (A cast of the
    // object to GraphSeries there would be undefined: it is a plain QObject by then.)
    if (m_series.removeAll(series) > 0)
        emit changed();
}

// Lets the range and paint code work without null checks, also after an axis was deleted and its
// QPointer turned null.
const AxisBase& LineGraph::axisOr(const AxisBase* axis) const
{
    return axis ? *axis : *m_plainAxis;
}

// The x range of the whole data, regardless of the view: the union of the series' bounds, passed
// through the axis and then made usable. Without any finite point the axis is asked about 0 to 1.
void LineGraph::xRange(double* lo, double* hi) const
{
    double minX = 0, maxX = 1;
    bool any = false;
    for (const GraphSeries* series : m_series) {
        // Skipped, because the empty rectangle of such a series would pull 0 into the range.
        if (!series->hasBounds())
            continue;
        const QRectF b = series->bounds();
        minX = any ? std::min(minX, b.left()) : b.left();
        maxX = any ? std::max(maxX, b.right()) : b.right();
        any = true;
    }
    const AxisBase& x = axisOr(m_xAxis);
    *lo = x.min(minX);
    *hi = x.max(maxX);
    makeUsable(*lo, *hi);
}

// Turns the view, kept as fractions of the whole x range, into x values. The stored fractions stay
// valid when the data grows, so a view of the last quarter keeps showing the last quarter.
void LineGraph::viewPart(double* lo, double* hi) const
{
    double wholeLo = 0, wholeHi = 1;
    xRange(&wholeLo, &wholeHi);
    const double whole = wholeHi - wholeLo;
    // Start and length are set independently, so their sum may pass 1; the start gives way here,
    // without changing the stored one. With a whole of 0 to 200, start 0.9 and length 0.25, the
    // start becomes 0.75 and the view 150 to 200.
    const double start = qBound(0.0, m_viewStart, 1 - m_viewLength);
    *lo = wholeLo + start * whole;
    *hi = m_viewLength >= 1 && start <= 0 ? wholeHi : *lo + m_viewLength * whole;
    // A very short view far from zero can fall under the relative limit of makeUsable(), which
    // then widens it. Callers divide by this width.
    makeUsable(*lo, *hi);
}

// The x range given and the y range of the data between xLo and xHi, as the axes answer them.
QRectF LineGraph::rangeFor(double xLo, double xHi) const
{
    double minY = 0, maxY = 1;
    bool any = false;
    for (const GraphSeries* series : m_series) {
        double low = 0, high = 0;
        // Only the visible part counts, so the y axis rescales as the view moves. A series with
        // nothing to offer is skipped, and 0 to 1 remains if all are.
        if (!series->yBoundsBetween(xLo, xHi, &low, &high))
            continue;
        minY = any ? std::min(minY, low) : low;
        maxY = any ? std::max(maxY, high) : high;
        any = true;
    }
    const AxisBase& y = axisOr(m_yAxis);
    double yLo = y.min(minY), yHi = y.max(maxY);
    makeUsable(yLo, yHi);
    return QRectF(QPointF(xLo, yLo), QPointF(xHi, yHi));
}

// Mixes two extents: x spans the whole data, y only what the visible part needs. Use
// visibleRange() for anything that maps to pixels.
QRectF LineGraph::range() const
{
    double wholeLo = 0, wholeHi = 1, lo = 0, hi = 1;
    xRange(&wholeLo, &wholeHi);
    viewPart(&lo, &hi);
    const QRectF visible = rangeFor(lo, hi);
    return QRectF(QPointF(wholeLo, visible.top()), QPointF(wholeHi, visible.bottom()));
}

QRectF LineGraph::visibleRange() const
{
    double lo = 0, hi = 1;
    viewPart(&lo, &hi);
    return rangeFor(lo, hi);
}

// Inverse of the mapping in viewPart(): with a whole of 100 to 300, the value 150 gives 0.25.
// Values outside the data give results below 0 or above 1. xRange() never leaves an empty
// interval, so the divisor is not zero.
double LineGraph::fractionOf(double value) const
{
    double lo = 0, hi = 1;
    xRange(&lo, &hi);
    return (value - lo) / (hi - lo);
}

void LineGraph::setViewStart(double start)
{
    if (!std::isfinite(start))
        start = 0;
    start = qBound(0.0, start, 1.0);
    if (start == m_viewStart)
        return;
    m_viewStart = start;
    emit viewChanged();
    emit changed();
}

void LineGraph::setViewLength(double length)
{
    if (!std::isfinite(length))
        length = 1;
    // The lower limit keeps the view from shrinking to nothing. The stored start is left alone
    // even if it no longer fits, and viewPart() reconciles the two.
    length = qBound(1e-6, length, 1.0);
    if (length == m_viewLength)
        return;
    m_viewLength = length;
    emit viewChanged();
    emit changed();
}

// Finds the rectangle the lines are drawn in by taking the room for strokes and labels off rect.
// The labels depend on the range and not on the area, so one pass is enough. In a very small rect
// the result can have a negative width or height, which callers have to check.
QRectF LineGraph::plotArea(const QRectF& rect, const QRectF& range,
                           const QFontMetricsF& metrics) const
{
    // Half the widest line on every side, so that a line along an edge shows whole.
    double inset = 0;
    for (const GraphSeries* series : m_series)
        inset = std::max(inset, series->strokeWeight() / 2);
    QRectF area = rect.adjusted(inset, inset, -inset, -inset);
    if (m_drawAxes) {
        const AxisBase& y = axisOr(m_yAxis);
        // A QRectF grows downwards, so for a range top() is the smallest y and bottom() the
        // largest. The step goes to describe(), which may choose the detail of the label by it.
        const double yStep = y.step(range.top(), range.bottom());
        double labelWidth = 0;
        for (double value : y.tickValues(range.top(), range.bottom()))
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(y.describe(value, yStep)));
        const double textHeight = metrics.height();
        // With a widest label of 30 and a text height of 12, this takes 38 off the left, 6 off the
        // top and right, and 20 off the bottom. The half text height at the top is for a label
        // centred on the topmost tick.
        area.adjust(labelWidth + 2 * LabelGap, textHeight / 2, -textHeight / 2,
                    -(textHeight + 2 * LabelGap));
    }
    return area;
}

// Gives the plot area without a painter, measuring with the default font at the label size.
QRectF LineGraph::plotRect(const QRectF& rect) const
{
    QFont font;
    font.setPixelSize(int(LabelPixelSize));
    return plotArea(rect, visibleRange(), QFontMetricsF(font));
}

// The pixel is relative to the left edge of a chart of this width. Values outside the view are not
// clamped and land outside the plot area.
double LineGraph::xToPixel(double value, double width) const
{
    const QRectF shown = visibleRange();
    // The horizontal room does not depend on the height.
    const QRectF area = plotRect(QRectF(0, 0, width, 1000));
    return area.left() + (value - shown.left()) / shown.width() * area.width();
}

double LineGraph::pixelToX(double pixel, double width) const
{
    const QRectF shown = visibleRange();
    const QRectF area = plotRect(QRectF(0, 0, width, 1000));
    // A chart too narrow for its labels has no width left to divide by, so every pixel answers the
    // left end of the view.
    if (!(area.width() > 0))
        return shown.left();
    return shown.left() + (pixel - area.left()) / area.width() * shown.width();
}

void LineGraph::paint(QPainter* painter, const QRectF& rect)
{
    if (!painter || !rect.isValid())
        return;
    painter->save();
    // Intersecting keeps a clip the caller has already set; replacing it could paint outside the
    // caller's region.
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter->font();
    font.setPixelSize(int(LabelPixelSize));
    painter->setFont(font);

    const QRectF shown = visibleRange();
    // Measured for the painter's device, with the same font that paintAxes() later takes from the
    // painter.
    const QRectF area = plotArea(rect, shown, QFontMetricsF(font, painter->device()));
    // When the labels use up the whole rectangle nothing is drawn. The later steps rely on an area
    // of positive size. Their order is the stacking: grid at the back, then series, limit line and
    // axes.
    if (area.width() > 0 && area.height() > 0) {
        if (m_drawGridLines)
            paintGrid(painter, area, shown);
        SeriesPainter seriesPainter(painter, area, shown.left(), shown.right(), shown.top(),
                                    shown.bottom());
        for (const GraphSeries* series : qAsConst(m_series))
            seriesPainter.draw(*series);
        if (m_drawLimitLine)
            paintLimitLine(painter, area, shown);
        if (m_drawAxes)
            paintAxes(painter, rect, area, shown);
    }
    painter->restore();
}

void LineGraph::paintLimitLine(QPainter* painter, const QRectF& area, const QRectF& range) const
{
    // Compared with the visible y range, so the line can come and go as the view moves and the
    // axis rescales.
    if (!std::isfinite(m_limitValue) || m_limitValue < range.top() || m_limitValue > range.bottom())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(m_limitColor, 1);
    pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    // Pixels grow downwards and values upwards, so the distance is measured from the bottom edge.
    // In an area from 0 to 100 showing 0 to 50, the value 10 lies at 80 and is centred to 80.5.
    const double py =
        pixelCentre(area.bottom() - (m_limitValue - range.top()) * area.height() / range.height());
    painter->drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
    painter->restore();
}

void LineGraph::paintGrid(QPainter* painter, const QRectF& area, const QRectF& range) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is a cosmetic pen: one pixel wide whatever scale the painter has.
    painter->setPen(QPen(m_gridColor, 0));
    const AxisBase& x = axisOr(m_xAxis);
    const AxisBase& y = axisOr(m_yAxis);
    const double scaleX = area.width() / range.width();
    const double scaleY = area.height() / range.height();
    for (double value : x.tickValues(range.left(), range.right())) {
        const double px = pixelCentre(area.left() + (value - range.left()) * scaleX);
        painter->drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
    }
    for (double value : y.tickValues(range.top(), range.bottom())) {
        const double py = pixelCentre(area.bottom() - (value - range.top()) * scaleY);
        painter->drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
    }
    painter->restore();
}

// Draws into the margins that plotArea() reserved; a change of gaps or text height here needs the
// same change there.
void LineGraph::paintAxes(QPainter* painter, const QRectF& rect, const QRectF& area,
                          const QRectF& range) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(m_axisColor, 0));
    const double left = pixelCentre(area.left());
    const double bottom = pixelCentre(area.bottom());
    painter->drawLine(QPointF(left, area.top()), QPointF(left, bottom));
    painter->drawLine(QPointF(left, bottom), QPointF(area.right(), bottom));

    const QFontMetricsF metrics(painter->font(), painter->device());
    const double textHeight = metrics.height();

    const AxisBase& y = axisOr(m_yAxis);
    const double yStep = y.step(range.top(), range.bottom());
    const double scaleY = area.height() / range.height();
    for (double value : y.tickValues(range.top(), range.bottom())) {
        const double py = area.bottom() - (value - range.top()) * scaleY;
        // Spans from the chart's left edge to a gap before the axis line, and is centred on the
        // tick. Right alignment lines the labels up along the axis.
        const QRectF box(rect.left(), py - textHeight / 2, left - rect.left() - LabelGap,
                         textHeight);
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, y.describe(value, yStep));
    }

    const AxisBase& x = axisOr(m_xAxis);
    const double xStep = x.step(range.left(), range.right());
    const double scaleX = area.width() / range.width();
    // The left-most position the next label may take. A label 40 wide drawn at 100 moves it to
    // 144; a neighbour that would start at 130 is skipped, though its grid line stays. This relies
    // on tickValues() being ascending.
    double freeFrom = rect.left();
    for (double value : x.tickValues(range.left(), range.right())) {
        const QString text = x.describe(value, xStep);
        const double width = metrics.horizontalAdvance(text);
        const double px = area.left() + (value - range.left()) * scaleX;
        // Centred under the tick, kept inside the rectangle, and left out where it would
        // overlap its left neighbour.
        const double start = qBound(rect.left(), px - width / 2, rect.right() - width);
        if (start < freeFrom)
            continue;
        painter->drawText(QRectF(start, bottom + LabelGap, width, textHeight),
                          Qt::AlignLeft | Qt::AlignTop, text);
        freeFrom = start + width + LabelGap;
    }
    painter->restore();
}

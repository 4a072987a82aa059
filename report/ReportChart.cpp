// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportChart.h"

#include "FieldReading.h"
#include "LimitBasis.h"

#include "DateAxis.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "PercentAxis.h"
#include "StringFormatAxis.h"

#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// The exposure line, the dashed line at the limit, and the axis frame.
const QColor ExposureColor(0xf6, 0x86, 0x1f);
const QColor LimitColor(0xd4, 0x3f, 0x3a);
const QColor AxisColor(0x44, 0x44, 0x44);
const QColor GridColor(0xdd, 0xdd, 0xdd);

} // namespace

void ReportChart::paint(QPainter* painter, const QRectF& rect, const QList<FieldReading*>& readings,
                        bool isPublic, const std::vector<qint64>& secondsSinceStart)
{
    const bool elapsed =
        !secondsSinceStart.empty() && secondsSinceStart.size() == size_t(readings.size());
    // Each value holds until the next reading: a step up or down at every reading's time,
    // in fractions of the limit.
    QVector<QPointF> steps;
    steps.reserve(readings.size() * 2);
    double peak = 0;
    for (int i = 0; i < readings.size(); ++i) {
        const FieldReading* reading = readings.at(i);
        const double value = reading->MaxField() / 100.0;
        const double x =
            elapsed ? double(secondsSinceStart[size_t(i)]) : double(reading->msecsSinceEpoch());
        if (i > 0)
            steps.append(QPointF(x, steps.last().y()));
        steps.append(QPointF(x, value));
        peak = std::max(peak, value);
    }

    DateAxis dateAxis;
    PercentAxis percentAxis;
    // The field pane's scale (200 % occupational, 1000 % public), higher when a reading is.
    const double scale = LimitBasis::chartScale(isPublic);
    percentAxis.setMinimum(0);
    percentAxis.setMaximum(std::max(scale, std::ceil(peak)));
    GraphSeries exposure;
    exposure.setStrokeColor(ExposureColor);
    exposure.setStrokeWeight(1);
    exposure.setVertices(std::move(steps));

    LineGraph chart;
    StringFormatAxis elapsedAxis;
    elapsedAxis.setFormat(QStringLiteral("%1 s"));
    if (elapsed)
        chart.setXAxis(&elapsedAxis);
    else
        chart.setXAxis(&dateAxis);
    chart.setYAxis(&percentAxis);
    chart.setDrawAxes(true);
    chart.setDrawGridLines(true);
    chart.setAxisColor(AxisColor);
    chart.setGridColor(GridColor);
    // Dashed at 100 %, as the field pane draws it with its scales.
    chart.setDrawLimitLine(true);
    chart.setLimitValue(1.0);
    chart.setLimitColor(LimitColor);
    chart.addSeries(&exposure);
    chart.paint(painter, rect);
}

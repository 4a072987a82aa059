// SPDX-License-Identifier: GPL-3.0-or-later
// Chart paint: the exposure series of a 260 000-reading recording (520 000 vertices) painted by
// the field pane's line chart into a 1140 x 550 image with the screens' pen (antialiased, width
// 2), against a polyline of 2 280 points, a minimum and a maximum per pixel column, with the
// same pen: the least that shows every column's range, the limit. The reference is stroked in
// the cheapest of a few forms, round by round: as one polyline it would cost 0.2 s (2 s on
// noise), since the antialiasing rasteriser's work grows with the length of one path, while
// short polylines or single segments cost a few milliseconds. Goal: at most twice the
// reference, for a recording as a meter measures it and for pure noise.

#include "BenchRecording.h"
#include "DeliveredEntry.h"
#include "Samples.h"
#include "TableReporter.h"

#include "ExposureGraphSeries.h"

#include "DateAxis.h"
#include "LineGraph.h"
#include "PercentAxis.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int Width = 1140;
constexpr int Height = 550;
constexpr double GoalRatio = 2.0;
const QColor Background(0x11, 0x11, 0x11);
const QColor Exposure(0xf6, 0x86, 0x1f);

// The reference line: per pixel column the lowest and the highest value of the series there.
QVector<QPointF> columnExtremes(const QVector<QPointF>& vertices, double yMax)
{
    double minX = vertices.first().x(), maxX = vertices.last().x();
    std::vector<double> low(Width, HUGE_VAL), high(Width, -HUGE_VAL);
    for (const QPointF& v : vertices) {
        const int column = std::clamp(int((v.x() - minX) / (maxX - minX) * Width), 0, Width - 1);
        low[size_t(column)] = std::min(low[size_t(column)], v.y());
        high[size_t(column)] = std::max(high[size_t(column)], v.y());
    }
    QVector<QPointF> points;
    points.reserve(2 * Width);
    for (int c = 0; c < Width; ++c) {
        if (low[size_t(c)] > high[size_t(c)])
            continue;
        const double x = c + 0.5;
        points.append(QPointF(x, Height - low[size_t(c)] / yMax * Height));
        points.append(QPointF(x, Height - high[size_t(c)] / yMax * Height));
    }
    return points;
}

// The reference line in one of four forms: polylines of 4, 8 or 16 points (each sharing its
// first point with the one before), or single segments.
void strokeReference(QPainter& painter, const QVector<QPointF>& points, int form)
{
    if (form == 3) {
        QVector<QLineF> lines;
        lines.reserve(points.size());
        for (int i = 1; i < points.size(); ++i)
            lines.append(QLineF(points[i - 1], points[i]));
        painter.drawLines(lines);
        return;
    }
    const int run = 4 << form;
    for (int i = 0; i + 1 < points.size(); i += run - 1)
        painter.drawPolyline(points.constData() + i, std::min(run, points.size() - i));
}

void chartPaint(benchmark::State& state, BenchRecording::Values values)
{
    const QByteArray bytes =
        BenchRecording::bytes(BenchRecording::readings(BenchRecording::Readings, values));
    DeliveredEntry entry(BenchRecording::start(), 0xF0000008ul, false);
    entry.onDataAvailable(bytes, true);

    ExposureGraphSeries series;
    series.setStrokeColor(Exposure);
    series.setStrokeWeight(2);
    series.setFieldEntry(&entry);
    DateAxis xAxis;
    PercentAxis yAxis;
    yAxis.setMinimum(0);
    yAxis.setMaximum(2);
    yAxis.setTicks(8);
    LineGraph chart;
    chart.setXAxis(&xAxis);
    chart.setYAxis(&yAxis);
    chart.setDrawAxes(false);
    chart.setDrawGridLines(false);
    chart.addSeries(&series);

    const QVector<QPointF> reference = columnExtremes(series.vertices(), 2);
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);

    Samples measured, plain;
    for (auto _ : state) {
        Samples::repeat(5.0, 10, 2000, [&](int) {
            measured.time([&] {
                image.fill(Background);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                chart.paint(&painter, QRectF(0, 0, Width, Height));
            });
            double cheapest = HUGE_VAL;
            for (int form = 0; form < 4; ++form) {
                Samples once;
                cheapest = std::min(cheapest, once.time([&] {
                    image.fill(Background);
                    QPainter painter(&image);
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.setPen(QPen(Exposure, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    strokeReference(painter, reference, form);
                }));
            }
            plain.add(cheapest);
            return true;
        });
    }
    state.counters["measured"] = measured.median() * 1e3;
    state.counters["reference"] = plain.median() * 1e3;
    state.counters["ratio"] = measured.median() / plain.median();
    state.counters["met"] = measured.median() <= GoalRatio * plain.median();
    state.counters["vertices"] = series.vertices().size();
    state.counters["reference_points"] = reference.size();
    state.counters["rounds"] = double(measured.size());
}

const bool describedRecording = TableReporter::describe(
    "chart/recording",
    {"chart paint 1140×550, 520 000 vertices vs 2 280-point polyline", "ms", "ratio ≤ 2", 2});
const bool describedNoise = TableReporter::describe(
    "chart/noise", {"chart paint as above, pure noise", "ms", "ratio ≤ 2", 2});
const auto* recording =
    benchmark::RegisterBenchmark("chart/recording", chartPaint, BenchRecording::Values::Realistic)
        -> Iterations(1);
const auto* noise = benchmark::RegisterBenchmark("chart/noise", chartPaint,
                                                 BenchRecording::Values::Noise) -> Iterations(1);

} // namespace

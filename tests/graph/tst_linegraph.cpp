// SPDX-License-Identifier: GPL-3.0-or-later
// The line chart painted into images: where lines land for the data and the axes' ranges,
// that thinning a quarter of a million points keeps every peak, that the chart shows exactly
// the series it was given, and that it paints nowhere but its rectangle.

#include "ImageProbe.h"

#include <DateAxis.h>
#include <GraphSeries.h>
#include <LineGraph.h>
#include <PercentAxis.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
const QColor Red(220, 30, 30);
const QColor Blue(30, 60, 230);
const double Absent = std::numeric_limits<double>::quiet_NaN();

// With lines 2 pixels wide the plot area of a W x H chart is inset by 1 on every side: x maps
// onto 1..W-1 and y onto H-1 (lowest) .. 1 (highest).
QImage render(LineGraph& chart, const QSize& size, qreal ratio = 1, QRectF rect = QRectF())
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    chart.paint(&painter, rect.isNull() ? QRectF(QPointF(0, 0), QSizeF(size)) : rect);
    painter.end();
    return image;
}

std::unique_ptr<GraphSeries> makeSeries(const QColor& colour, QVector<QPointF> vertices,
                                        double weight = 2)
{
    auto series = std::make_unique<GraphSeries>();
    series->setStrokeColor(colour);
    series->setStrokeWeight(weight);
    series->setVertices(std::move(vertices));
    return series;
}

// The bare chart of the field view: no axes, no grid.
void makeBare(LineGraph& chart)
{
    chart.setDrawAxes(false);
    chart.setDrawGridLines(false);
}

// Readings at x = 0, 1, 2, ... as the field view hands them over: a staircase of two vertices
// per reading after the first.
QVector<QPointF> staircase(const QVector<double>& values)
{
    QVector<QPointF> vertices;
    vertices.reserve(2 * values.size());
    for (int i = 1; i < values.size(); ++i) {
        vertices.append(QPointF(i, values[i - 1]));
        vertices.append(QPointF(i, values[i]));
    }
    return vertices;
}

QVector<QPointF> points(const QVector<double>& values)
{
    QVector<QPointF> vertices;
    vertices.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        vertices.append(QPointF(i, values[i]));
    return vertices;
}
} // namespace

class TestLineGraph : public QObject
{
    Q_OBJECT

private slots:
    void drawsSeriesWhereTheDataIs_data();
    void drawsSeriesWhereTheDataIs();
    void spikeSurvivesThinning_data();
    void spikeSurvivesThinning();
    void lineKeepsItsWidth_data();
    void lineKeepsItsWidth();
    void rangesFollowTheData();
    void showsExactlyTheAddedSeries();
    void paintsOnlyInsideItsRectangle_data();
    void paintsOnlyInsideItsRectangle();
    void limitLineAndPlacesWithAxes();
    void viewShowsItsPart();
    void ticksFollowTheView_data();
    void ticksFollowTheView();
};

void TestLineGraph::drawsSeriesWhereTheDataIs_data()
{
    QTest::addColumn<QVector<QPointF>>("vertices");
    QTest::addColumn<double>("yMax"); // of a PercentAxis from 0; 0 for no y axis
    QTest::addColumn<bool>("dates");  // x in minutes from a moment in 2023, on a DateAxis
    QTest::addColumn<QVector<QPointF>>("probes"); // (column, centre row of the line)

    const QVector<QPointF> stairs{{0, .25}, {100, .25}, {100, .75}, {200, .75}};
    QTest::newRow("level") << QVector<QPointF>{{0, .5}, {200, .5}} << 1.0 << false
                           << QVector<QPointF>{{10, 51}, {190, 51}};
    QTest::newRow("staircase") << stairs << 1.0 << false
                               << QVector<QPointF>{{50, 76}, {101, 51}, {150, 26}};
    QTest::newRow("occupational scale, 0 to 2")
        << QVector<QPointF>{{0, .5}, {200, .5}} << 2.0 << false << QVector<QPointF>{{100, 76}};
    QTest::newRow("public scale, 0 to 10")
        << QVector<QPointF>{{0, 5}, {200, 5}} << 10.0 << false << QVector<QPointF>{{100, 51}};
    QTest::newRow("milliseconds since the epoch")
        << stairs << 1.0 << true << QVector<QPointF>{{50, 76}, {101, 51}, {150, 26}};
    QTest::newRow("y follows the data without an axis")
        << QVector<QPointF>{{0, 2}, {100, 2}, {100, 4}, {200, 4}} << 0.0 << false
        << QVector<QPointF>{{50, 101}, {150, 1}};
    QTest::newRow("x descending") << QVector<QPointF>{{200, .5}, {0, .5}} << 1.0 << false
                                  << QVector<QPointF>{{100, 51}};
    // More vertices than pixel columns: drawn as a band of the line's ink.
    QVector<QPointF> denseStairs;
    QVector<QPointF> denseGap;
    for (int i = 0; i <= 4000; ++i) {
        const double x = i * 0.05;
        denseStairs.append(QPointF(x, x < 100 ? .25 : .75));
        denseGap.append(QPointF(x, x > 90 && x < 110 ? Absent : .5));
    }
    QTest::newRow("dense staircase")
        << denseStairs << 1.0 << false << QVector<QPointF>{{50, 76}, {101, 51}, {150, 26}};
    QTest::newRow("dense, broken at missing values")
        << denseGap << 1.0 << false << QVector<QPointF>{{50, 51}, {101, Absent}, {150, 51}};
    QTest::newRow("broken at a missing value")
        << QVector<QPointF>{{0, .5}, {80, .5}, {100, Absent}, {120, .5}, {200, .5}} << 1.0 << false
        << QVector<QPointF>{{50, 51}, {101, Absent}, {150, 51}};
}

void TestLineGraph::drawsSeriesWhereTheDataIs()
{
    QFETCH(QVector<QPointF>, vertices);
    QFETCH(double, yMax);
    QFETCH(bool, dates);
    QFETCH(QVector<QPointF>, probes);

    const double start = 1.7e12; // 2023-11-14, in milliseconds
    if (dates) {
        for (QPointF& p : vertices)
            p.setX(start + p.x() * 60000);
    }
    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    yAxis.setMaximum(yMax);
    DateAxis xAxis;
    if (yMax > 0)
        chart.setYAxis(&yAxis);
    if (dates)
        chart.setXAxis(&xAxis);
    auto series = makeSeries(Red, vertices);
    chart.addSeries(series.get());

    const ImageProbe probe(render(chart, QSize(202, 102)));
    for (const QPointF& p : probes) {
        const double centre = probe.centreInColumn(int(p.x()), Red);
        if (std::isnan(p.y()))
            QVERIFY2(std::isnan(centre),
                     qPrintable(QStringLiteral("line in column %1 at %2").arg(p.x()).arg(centre)));
        else
            QVERIFY2(std::fabs(centre - p.y()) <= 1.0,
                     qPrintable(QStringLiteral("column %1: line at %2, expected %3")
                                    .arg(p.x())
                                    .arg(centre)
                                    .arg(p.y())));
    }
}

void TestLineGraph::spikeSurvivesThinning_data()
{
    QTest::addColumn<int>("spikeAt");
    QTest::addColumn<double>("spike");
    QTest::addColumn<double>("base"); // the level of every other reading
    QTest::addColumn<bool>("noise");  // the others are noise from 0.1 to base instead
    QTest::addColumn<bool>("stairs"); // handed over as the field view's staircase
    QTest::addColumn<qreal>("ratio"); // device pixels per pixel

    QTest::newRow("spike in the middle") << 123457 << .9 << .2 << false << false << 1.0;
    QTest::newRow("dip in the middle") << 123457 << .1 << .8 << false << false << 1.0;
    QTest::newRow("spike at the first reading") << 0 << .9 << .2 << false << false << 1.0;
    QTest::newRow("spike at the last reading") << 249999 << .9 << .2 << false << false << 1.0;
    QTest::newRow("spike in noise") << 77777 << .9 << .5 << true << false << 1.0;
    QTest::newRow("staircase spike") << 200001 << .9 << .2 << false << true << 1.0;
    QTest::newRow("staircase spike in noise") << 31415 << .95 << .5 << true << true << 1.0;
    QTest::newRow("spike on a double-density screen")
        << 123457 << .9 << .2 << false << false << 2.0;
    QTest::newRow("staircase dip on a double-density screen")
        << 160000 << .05 << .8 << false << true << 2.0;
}

void TestLineGraph::spikeSurvivesThinning()
{
    QFETCH(int, spikeAt);
    QFETCH(double, spike);
    QFETCH(double, base);
    QFETCH(bool, noise);
    QFETCH(bool, stairs);
    QFETCH(qreal, ratio);

    // 250 000 readings on 400 pixels: 625 readings, or 1250 staircase vertices, per column.
    const int count = 250000;
    QVector<double> values(count, base);
    QRandomGenerator random(42);
    if (noise) {
        for (double& v : values)
            v = 0.1 + random.generateDouble() * (base - 0.1);
    }
    values[spikeAt] = spike;

    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    chart.setYAxis(&yAxis);
    auto series = makeSeries(Red, stairs ? staircase(values) : points(values));
    chart.addSeries(series.get());
    const QSize size(402, 102);
    const ImageProbe probe(render(chart, size, ratio));

    // Where the spike's reading lies; in a staircase its value holds from its own x to the next.
    const QRectF range = chart.range();
    const double spikeX = stairs ? std::max(spikeAt, 1) : spikeAt;
    const int column = int((1 + (spikeX - range.left()) / range.width() * 400) * ratio);
    const double spikeRow = (101 - spike * 100) * ratio;
    const bool up = spike > base;
    int reach = up ? probe.image().height() : -1;
    for (int x = column - int(2 * ratio); x <= column + int(2 * ratio); ++x) {
        const int row = up ? probe.topInColumn(x, Red) : probe.bottomInColumn(x, Red);
        if (row >= 0)
            reach = up ? std::min(reach, row) : std::max(reach, row);
    }
    // The line's edge lies half its width beyond the value.
    const double edge = up ? spikeRow - ratio : spikeRow + ratio;
    QVERIFY2(
        std::fabs(reach - edge) <= 2 * ratio,
        qPrintable(
            QStringLiteral("the spike reaches row %1, expected about %2").arg(reach).arg(edge)));

    // Nowhere else does the line go beyond the other readings: thinning adds no peak.
    const double limitRow = (101 - base * 100) * ratio;
    for (int x = 0; x < probe.image().width(); ++x) {
        if (std::abs(x - column) <= 3 * ratio)
            continue;
        const int row = up ? probe.topInColumn(x, Red) : probe.bottomInColumn(x, Red);
        if (row < 0)
            continue;
        QVERIFY2(up ? row >= limitRow - 2 * ratio : row <= limitRow + 2 * ratio,
                 qPrintable(QStringLiteral("column %1 reaches row %2").arg(x).arg(row)));
    }
}

void TestLineGraph::lineKeepsItsWidth_data()
{
    QTest::addColumn<double>("weight");
    QTest::addColumn<int>("perColumn"); // vertices per pixel column
    QTest::addColumn<qreal>("ratio");

    QTest::newRow("stroked") << 2.0 << 0 << 1.0;
    QTest::newRow("band") << 2.0 << 8 << 1.0;
    QTest::newRow("wide, stroked") << 6.0 << 0 << 1.0;
    QTest::newRow("wide band") << 6.0 << 8 << 1.0;
    QTest::newRow("band on a double-density screen") << 2.0 << 8 << 2.0;
}

void TestLineGraph::lineKeepsItsWidth()
{
    QFETCH(double, weight);
    QFETCH(int, perColumn);
    QFETCH(qreal, ratio);

    // A level at 0.25 from x 0 to 100 and one at 0.75 from 100 to 200: a step in the middle.
    QVector<QPointF> vertices{{0, .25}, {100, .25}, {100, .75}, {200, .75}};
    if (perColumn > 0) {
        vertices.clear();
        const int count = 200 * perColumn;
        for (int i = 0; i <= count; ++i) {
            const double x = 200.0 * i / count;
            vertices.append(QPointF(x, x < 100 ? .25 : .75));
        }
    }
    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    chart.setYAxis(&yAxis);
    auto series = makeSeries(Red, vertices, weight);
    chart.addSeries(series.get());
    // The plot area is inset by half the line's width.
    const int inset = int(weight / 2);
    const ImageProbe probe(render(chart, QSize(200 + 2 * inset, 100 + 2 * inset), ratio));

    // Across the levels the line is weight pixels high, across the step weight pixels wide
    // (antialiasing may touch one more on either side).
    const int device = int(std::lround(weight * ratio));
    const int rows = probe.rowsInColumn(int(50 * ratio), Red);
    QVERIFY2(rows >= device && rows <= device + 2, qPrintable(QString::number(rows)));
    const int middleRow = int((inset + 50) * ratio);
    int columns = 0;
    for (int x = 0; x < probe.image().width(); ++x)
        columns += probe.coverage(x, middleRow, Red) > 0;
    QVERIFY2(columns >= device && columns <= device + 2, qPrintable(QString::number(columns)));
}

void TestLineGraph::rangesFollowTheData()
{
    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    chart.setYAxis(&yAxis);
    auto red = makeSeries(Red, {{0, .25}, {100, .25}, {100, .75}, {200, .75}});
    chart.addSeries(red.get());
    QCOMPARE(chart.range(), QRectF(QPointF(0, 0), QPointF(200, 1)));
    {
        const ImageProbe probe(render(chart, QSize(202, 102)));
        QVERIFY(std::fabs(probe.centreInColumn(80, Red) - 76) <= 1);
        QVERIFY(std::fabs(probe.centreInColumn(120, Red) - 26) <= 1);
    }

    // New vertices over a wider range: the step moves from x 100 of 200 to x 300 of 400.
    QSignalSpy changed(&chart, &ChartBase::changed);
    red->setVertices(QList<QPointF>{{0, .25}, {300, .25}, {300, .75}, {400, .75}});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(chart.range(), QRectF(QPointF(0, 0), QPointF(400, 1)));
    {
        const ImageProbe probe(render(chart, QSize(202, 102)));
        QVERIFY(std::fabs(probe.centreInColumn(120, Red) - 76) <= 1);
        QVERIFY(std::fabs(probe.centreInColumn(170, Red) - 26) <= 1);
    }

    // The range covers every series shown, and only those.
    auto blue = makeSeries(Blue, {{-100, .5}, {100, .5}});
    chart.addSeries(blue.get());
    QCOMPARE(chart.range().left(), -100.0);
    QCOMPARE(chart.range().right(), 400.0);
    chart.clearSeries();
    chart.addSeries(blue.get());
    QCOMPARE(chart.range().right(), 100.0);

    // An emptied series leaves nothing to draw and nothing to range over.
    blue->clear();
    QCOMPARE(ImageProbe(render(chart, QSize(202, 102))).paintedOutside(QRect()), 0);
}

void TestLineGraph::showsExactlyTheAddedSeries()
{
    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    chart.setYAxis(&yAxis);
    auto red = makeSeries(Red, {{0, .25}, {200, .25}});
    auto blue = makeSeries(Blue, {{0, .75}, {200, .75}});
    chart.addSeries(red.get());
    chart.addSeries(blue.get());
    chart.addSeries(red.get()); // already shown
    chart.addSeries(nullptr);
    QCOMPARE(chart.series(), (QList<GraphSeries*>{red.get(), blue.get()}));
    {
        const ImageProbe probe(render(chart, QSize(202, 102)));
        QVERIFY(std::fabs(probe.centreInColumn(100, Red) - 76) <= 1);
        QVERIFY(std::fabs(probe.centreInColumn(100, Blue) - 26) <= 1);
    }

    QSignalSpy changed(&chart, &ChartBase::changed);
    red->setStrokeColor(Qt::darkRed);
    QCOMPARE(changed.count(), 1);
    red->setStrokeColor(Red);

    chart.clearSeries();
    chart.addSeries(blue.get());
    blue->setStrokeWeight(6);
    {
        const ImageProbe probe(render(chart, QSize(202, 102)));
        QCOMPARE(probe.count(probe.image().rect(), Red), 0);
        QVERIFY(probe.rowsInColumn(100, Blue) >= 6 && probe.rowsInColumn(100, Blue) <= 8);
    }
    // A series no longer shown no longer repaints the chart.
    changed.clear();
    red->setVertices(QList<QPointF>{{0, .5}, {200, .5}});
    QCOMPARE(changed.count(), 0);

    // A destroyed series leaves the chart.
    blue.reset();
    QCOMPARE(changed.count(), 1);
    QVERIFY(chart.series().isEmpty());
    QCOMPARE(ImageProbe(render(chart, QSize(202, 102))).paintedOutside(QRect()), 0);
}

void TestLineGraph::paintsOnlyInsideItsRectangle_data()
{
    QTest::addColumn<bool>("axes");
    QTest::addColumn<bool>("grid");

    QTest::newRow("bare") << false << false;
    QTest::newRow("axes") << true << false;
    QTest::newRow("grid") << false << true;
    QTest::newRow("axes and grid") << true << true;
}

void TestLineGraph::paintsOnlyInsideItsRectangle()
{
    QFETCH(bool, axes);
    QFETCH(bool, grid);

    const QColor axisColour(0, 255, 0);
    const QColor gridColour(255, 0, 255);
    LineGraph chart;
    chart.setDrawAxes(axes);
    chart.setDrawGridLines(grid);
    chart.setAxisColor(axisColour);
    chart.setGridColor(gridColour);
    PercentAxis yAxis;
    yAxis.setTicks(4);
    chart.setYAxis(&yAxis);
    DateAxis xAxis;
    chart.setXAxis(&xAxis);
    // Values far beyond the axis' 0 to 1 in both directions.
    const double start = 1.7e12;
    auto red = makeSeries(Red, {{start, -1}, {start + 3.6e6, 5}, {start + 7.2e6, -3}}, 4);
    chart.addSeries(red.get());

    const QRect rect(40, 30, 122, 62);
    const ImageProbe probe(render(chart, QSize(200, 120), 1, rect));
    QCOMPARE(probe.paintedOutside(rect), 0);
    QVERIFY(probe.count(rect, Red) > 0);
    QCOMPARE(probe.count(rect, axisColour) > 0, axes);
    QCOMPARE(probe.count(rect, gridColour) > 0, grid);
}

// With axes, the plot sits inside their labels: xToPixel and pixelToX name the columns where the
// series really lands, and the limit line is dashed at its level, drawn only when asked for.
void TestLineGraph::limitLineAndPlacesWithAxes()
{
    LineGraph chart;
    PercentAxis yAxis;
    yAxis.setMaximum(2);
    chart.setYAxis(&yAxis);
    chart.setLimitColor(Blue);
    // A step from 0.5 to 1.5 at x = 6 of 0..10.
    auto series = makeSeries(Red, {{0, 0.5}, {6, 0.5}, {6, 1.5}, {10, 1.5}});
    chart.addSeries(series.get());
    const QSize size(300, 160);

    const QRectF area = chart.plotRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QVERIFY(area.left() > 10); // room for the labels "0 %" .. "200 %"
    const double stepAt = chart.xToPixel(6, size.width());
    QVERIFY(std::fabs(chart.pixelToX(stepAt, size.width()) - 6) < 1e-9);
    QCOMPARE(chart.xToPixel(0, size.width()), area.left());

    {
        const ImageProbe probe(render(chart, size));
        // The vertical stroke of the step is where xToPixel says.
        const int low = int(area.bottom() - 0.5 / 2 * area.height());
        const int high = int(area.bottom() - 1.5 / 2 * area.height());
        const int middle = (low + high) / 2;
        int column = -1;
        for (int x = 0; x < size.width(); ++x) {
            if (probe.coverage(x, middle, Red) > 128) {
                column = x;
                break;
            }
        }
        QVERIFY2(std::fabs(column - stepAt) <= 1.5,
                 qPrintable(QStringLiteral("step at %1, expected %2").arg(column).arg(stepAt)));
        QCOMPARE(probe.count(QRect(0, 0, size.width(), size.height()), Blue), 0);
    }

    chart.setDrawLimitLine(true);
    const ImageProbe probe(render(chart, size));
    const int limitRow = int(std::floor(area.bottom() - 1.0 / 2 * area.height()));
    int covered = 0;
    int columns = 0;
    for (int x = int(area.left()) + 1; x < int(area.right()); ++x, ++columns)
        covered += probe.coverage(x, limitRow, Blue) > 0 ? 1 : 0;
    // Dashed: much of the row, not all of it; and nowhere far from its level.
    QVERIFY2(covered > columns / 3 && covered < columns,
             qPrintable(QStringLiteral("%1 of %2 columns").arg(covered).arg(columns)));
    QCOMPARE(probe.count(QRect(0, 0, size.width(), limitRow - 1), Blue), 0);
    QCOMPARE(probe.count(QRect(0, limitRow + 2, size.width(), size.height()), Blue), 0);

    // Out of the axis' range, no line.
    chart.setLimitValue(3);
    QCOMPARE(ImageProbe(render(chart, size)).count(QRect(0, 0, size.width(), size.height()), Blue),
             0);
}

// A view is a part of the whole x range, painted across the chart: the series, the places of
// xToPixel and pixelToX and the y range of an axis that fits follow it.
void TestLineGraph::viewShowsItsPart()
{
    LineGraph chart;
    makeBare(chart);
    PercentAxis yAxis;
    chart.setYAxis(&yAxis);
    // 0.25 up to x = 100, then 0.75 up to x = 300.
    auto red = makeSeries(Red, {{0, .25}, {100, .25}, {100, .75}, {300, .75}});
    chart.addSeries(red.get());
    const QSize size(202, 102);

    QSignalSpy changed(&chart, &ChartBase::changed);
    chart.setViewLength(1.0 / 3);
    chart.setViewStart(1.0 / 6);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(chart.range().left(), 0.0);
    QCOMPARE(chart.range().right(), 300.0);
    QVERIFY(std::fabs(chart.visibleRange().left() - 50) < 1e-9);
    QVERIFY(std::fabs(chart.visibleRange().right() - 150) < 1e-9);
    QVERIFY(std::fabs(chart.fractionOf(150) - 0.5) < 1e-12);
    // The step at x = 100 lies in the middle of the picture.
    QVERIFY(std::fabs(chart.xToPixel(100, size.width()) - 101) < 1e-9);
    QVERIFY(std::fabs(chart.pixelToX(101, size.width()) - 100) < 1e-9);
    {
        const ImageProbe probe(render(chart, size));
        QVERIFY(std::fabs(probe.centreInColumn(50, Red) - 76) <= 1);
        QVERIFY(std::fabs(probe.centreInColumn(150, Red) - 26) <= 1);
    }

    // Panned later: all of it at 0.75. A start that would run past the end stops at the end.
    chart.setViewStart(0.5);
    QCOMPARE(ImageProbe(render(chart, size)).rowsInColumn(50, Red),
             ImageProbe(render(chart, size)).rowsInColumn(150, Red));
    QVERIFY(std::fabs(ImageProbe(render(chart, size)).centreInColumn(20, Red) - 26) <= 1);
    chart.setViewStart(0.9);
    QVERIFY(std::fabs(chart.visibleRange().left() - 200) < 1e-9);
    QVERIFY(std::fabs(chart.visibleRange().right() - 300) < 1e-9);

    // A fitting axis answers for the data in view: 0.25 there gives 0..30 %, all of it 0..100 %.
    yAxis.setTicks(8);
    yAxis.setFit(true);
    chart.setViewStart(0);
    chart.setViewLength(0.3); // x 0..90
    QVERIFY(std::fabs(chart.visibleRange().bottom() - 0.3) < 1e-9);
    QVERIFY(std::fabs(chart.range().bottom() - 0.3) < 1e-9);
    {
        // The 0.25 level now lies at 5/6 of the height.
        const ImageProbe probe(render(chart, size));
        QVERIFY(std::fabs(probe.centreInColumn(100, Red) - (101 - 100.0 * 0.25 / 0.3)) <= 1);
    }
    chart.setViewLength(1);
    QVERIFY(std::fabs(chart.visibleRange().bottom() - 1.0) < 1e-9);
}

void TestLineGraph::ticksFollowTheView_data()
{
    QTest::addColumn<int>("minutes"); // the recording's length
    QTest::addColumn<double>("zoom"); // the view is 1 / zoom of it
    QTest::addColumn<double>("step"); // between ticks, in seconds
    QTest::addColumn<QString>("label");

    QTest::newRow("3 h whole: hours") << 180 << 1.0 << 3600.0 << "hh:mm";
    QTest::newRow("3 h at zoom 3: quarters") << 180 << 3.0 << 900.0 << "hh:mm";
    QTest::newRow("3 h at zoom 6: ten minutes") << 180 << 6.0 << 600.0 << "hh:mm";
    QTest::newRow("3 h at zoom 10: five minutes") << 180 << 10.0 << 300.0 << "hh:mm";
    QTest::newRow("5 min at zoom 10: seconds") << 5 << 10.0 << 10.0 << "hh:mm:ss";
}

// Ticks and their labels are those of the part in view, in a unit that suits its length; at
// every zoom several labels show under the plot.
void TestLineGraph::ticksFollowTheView()
{
    QFETCH(int, minutes);
    QFETCH(double, zoom);
    QFETCH(double, step);
    QFETCH(QString, label);

    LineGraph chart;
    chart.setDrawGridLines(false);
    chart.setAxisColor(Blue);
    DateAxis xAxis;
    PercentAxis yAxis;
    chart.setXAxis(&xAxis);
    chart.setYAxis(&yAxis);
    const double start =
        double(QDateTime(QDate(2026, 11, 3), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch());
    const double end = start + minutes * 60000.0;
    auto red = makeSeries(Red, {{start, .5}, {end, .5}});
    chart.addSeries(red.get());
    chart.setViewLength(1 / zoom);
    chart.setViewStart(0.4 * (1 - 1 / zoom)); // somewhere in the middle

    const QRectF visible = chart.visibleRange();
    QVERIFY(std::fabs(visible.width() - (end - start) / zoom) < 1);
    QCOMPARE(xAxis.step(visible.left(), visible.right()), step * 1000);
    const QVector<double> ticks = xAxis.tickValues(visible.left(), visible.right());
    QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
    QVERIFY(ticks.first() >= visible.left() && ticks.last() <= visible.right());
    const QString text = xAxis.describe(ticks.first(), step * 1000);
    QCOMPARE(text.size(), label.size());
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(qint64(ticks.first())).toString(label), text);

    // The labels under the plot: separate runs of the axis colour, one per tick (a label too
    // close to its neighbour may be left out, not more than every other one).
    const QSize size(900, 200);
    const ImageProbe probe(render(chart, size));
    const QRectF plot = chart.plotRect(QRectF(QPointF(0, 0), QSizeF(size)));
    const QRect band(int(plot.left()) + 2, int(plot.bottom()) + 3, int(plot.width()) - 2,
                     size.height() - int(plot.bottom()) - 3);
    int labels = 0;
    int gap = 100;
    for (int x = band.left(); x <= band.right(); ++x) {
        const bool ink = probe.count(QRect(x, band.top(), 1, band.height()), Blue) > 0;
        if (ink && gap >= 8)
            ++labels;
        gap = ink ? 0 : gap + 1;
    }
    QVERIFY2(labels >= std::max(2, ticks.size() / 2),
             qPrintable(QStringLiteral("%1 labels for %2 ticks").arg(labels).arg(ticks.size())));
}

QTEST_MAIN(TestLineGraph)
#include "tst_linegraph.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The Chart item in a real Qt Quick scene: it paints its chart to fill itself, follows the
// chart's changes and its own size, and the chart types work when declared in QML as the
// field view declares them.

#include "ImageProbe.h"

#include <Chart.h>
#include <DateAxis.h>
#include <GraphSeries.h>
#include <LineGraph.h>
#include <PercentAxis.h>
#include <StringFormatAxis.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
const QColor Orange(0xf6, 0x86, 0x1f);

// The item as the scene graph renders it.
QImage grab(QQuickItem& item)
{
    const QSharedPointer<QQuickItemGrabResult> result = item.grabToImage();
    if (!result)
        return QImage();
    QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
    if (!ready.wait(5000))
        return QImage();
    return result->image();
}

// Where the orange line crosses the given column of the item.
double lineAt(QQuickItem& item, int column)
{
    return ImageProbe(grab(item)).centreInColumn(column, Orange);
}
} // namespace

class TestChartItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintsItsChartAndFollowsIt();
    void declaredInQml();
    void limitedTextureSize_data();
    void limitedTextureSize();
};

void TestChartItem::initTestCase()
{
    // The names the program registers them under.
    qmlRegisterUncreatableType<ChartBase>("quillon.graph", 1, 0, "ChartBase",
                                          QStringLiteral("abstract"));
    qmlRegisterType<Chart>("quillon.graph", 1, 0, "Chart");
    qmlRegisterType<GraphSeries>("quillon.graph", 1, 0, "Series");
    qmlRegisterType<LineGraph>("quillon.graph", 1, 0, "Line");
    qmlRegisterUncreatableType<AxisBase>("quillon.graph", 1, 0, "AxisBase",
                                         QStringLiteral("abstract"));
    qmlRegisterType<DateAxis>("quillon.graph", 1, 0, "DateAxis");
    qmlRegisterType<PercentAxis>("quillon.graph", 1, 0, "PercentAxis");
    qmlRegisterType<StringFormatAxis>("quillon.graph", 1, 0, "StringFormatAxis");
}

void TestChartItem::paintsItsChartAndFollowsIt()
{
    QQuickWindow window;
    window.resize(402, 202);
    window.setColor(Qt::transparent);
    Chart chart(window.contentItem());
    chart.setSize(QSizeF(202, 102));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    LineGraph line;
    line.setDrawAxes(false);
    line.setDrawGridLines(false);
    PercentAxis yAxis;
    line.setYAxis(&yAxis);
    GraphSeries series;
    series.setStrokeColor(Orange);
    series.setStrokeWeight(2);
    series.setVertices(QList<QPointF>{{0, .5}, {200, .5}});
    line.addSeries(&series);
    QSignalSpy chartChanged(&chart, &Chart::chartChanged);
    chart.setChart(&line);
    QCOMPARE(chartChanged.count(), 1);

    // The level at half the height, in the middle and across the whole width of the item.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(lineAt(chart, 100) - 51) <= 1, 5000);
    QVERIFY(std::fabs(lineAt(chart, 195) - 51) <= 1);
    QVERIFY(std::isnan(lineAt(chart, 300)));

    // New vertices repaint the item.
    series.setVertices(QList<QPointF>{{0, .75}, {200, .75}});
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(lineAt(chart, 100) - 26) <= 1, 5000);

    // So does a new size: the chart fills the item.
    chart.setSize(QSizeF(402, 202));
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(lineAt(chart, 300) - 51) <= 1, 5000);

    // Without a chart the item is empty.
    chart.setChart(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(lineAt(chart, 300)), 5000);
}

void TestChartItem::declaredInQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.5
        import QtQuick.Window 2.2
        import quillon.graph 1.0 as Graph
        Window {
            width: 302; height: 102; color: "transparent"; visible: true
            property alias series: exposure
            property alias line: line
            Graph.PercentAxis { id: percent; min: 0; max: 2; ticks: 8 }
            Graph.DateAxis { id: dates }
            Graph.Series { id: exposure; label: "Exposure"; strokeColor: "#f6861f"; strokeWeight: 2 }
            Graph.Series { id: other; strokeColor: "#035888"; strokeWeight: 2 }
            Graph.Line {
                id: line
                xAxis: dates; yAxis: percent; drawAxes: false; drawGridLines: false
                Component.onCompleted: { clearSeries(); addSeries(other); clearSeries(); addSeries(exposure) }
            }
            Flickable {
                anchors.fill: parent
                contentWidth: width * 1; contentHeight: height
                Graph.Chart { anchors.fill: parent; chart: line }
            }
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* series = root->property("series").value<GraphSeries*>();
    auto* line = root->property("line").value<LineGraph*>();
    QVERIFY(series && line);
    QCOMPARE(line->series(), QList<GraphSeries*>{series});
    QCOMPARE(series->label(), QStringLiteral("Exposure"));

    // One hour of exposure at 100 % of the limit, on the occupational scale of 0 to 2: the
    // line runs at half the height (the area is inset by 1 for the 2-pixel line).
    const double start = 1.7e12;
    series->setVertices(QList<QPointF>{{start, 1}, {start + 3.6e6, 1}});
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(lineAt(*window->contentItem(), 150) - 51) <= 1, 5000);
    const ImageProbe probe(grab(*window->contentItem()));
    QCOMPARE(probe.count(probe.image().rect(), QColor(0x03, 0x58, 0x88)), 0);
}

void TestChartItem::limitedTextureSize_data()
{
    QTest::addColumn<QSizeF>("item");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QSize>("texture");

    QTest::newRow("fits") << QSizeF(1140, 550) << 1.0 << 8192 << QSize();
    QTest::newRow("fits at twice the density") << QSizeF(1140, 550) << 2.0 << 8192 << QSize();
    QTest::newRow("zoomed ten times") << QSizeF(11400, 550) << 1.0 << 8192 << QSize(8192, 550);
    QTest::newRow("zoomed ten times at twice the density")
        << QSizeF(11400, 550) << 2.0 << 16384 << QSize(8192, 550);
    QTest::newRow("exactly the limit") << QSizeF(8192, 550) << 1.0 << 8192 << QSize();
}

void TestChartItem::limitedTextureSize()
{
    QFETCH(QSizeF, item);
    QFETCH(qreal, ratio);
    QFETCH(int, maximum);
    QFETCH(QSize, texture);

    QCOMPARE(Chart::limitedTextureSize(item, ratio, maximum), texture);
}

QTEST_MAIN(TestChartItem)
#include "tst_chartitem.moc"

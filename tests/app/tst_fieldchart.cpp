// SPDX-License-Identifier: GPL-3.0-or-later
// What the field pane reads from its chart, in C++: the reading in force under the pointer and
// its text, the zoom and pan arithmetic of the wheel and the buttons, and the statistics line
// that follows a growing recording. Runs with TZ=Europe/Berlin.

#include "FieldEntryFixture.h"

#include "ChartZoom.h"
#include "DateAxis.h"
#include "ExposureGraphSeries.h"
#include "FieldStatisticsSummary.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "ReadingReadout.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class FieldChartTest : public QObject
{
    Q_OBJECT

private slots:
    // The fixture's readings are a minute apart from 11:01 local time (09:00 UTC plus 60 s).
    void readingInForce_data()
    {
        QTest::addColumn<qint64>("offsetMs"); // from the first reading
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");

        QTest::newRow("before the first reading") << qint64(-1) << false << -1 << QString();
        QTest::newRow("at the first reading")
            << qint64(0) << false << 0 << QStringLiteral("11:01:00  Exposure 40.0 %");
        QTest::newRow("just before the second")
            << qint64(59999) << false << 0 << QStringLiteral("11:01:00  Exposure 40.0 %");
        QTest::newRow("at the second reading")
            << qint64(60000) << false << 1 << QStringLiteral("11:02:00  Exposure 75.5 %");
        QTest::newRow("past the last reading")
            << qint64(600000) << false << 2 << QStringLiteral("11:03:00  Exposure 12.0 %");
        QTest::newRow("advanced view") << qint64(90000) << true << 1
                                       << QStringLiteral("11:02:00  E-Field 75.5 %  H-Field 0.1 %");
    }
    void readingInForce()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, advanced);
        FieldEntryFixture entry({{40, 10}, {75.46, 0.05}, {3, 12}});
        ReadingReadout readout;
        readout.setFieldEntry(&entry);
        readout.setAdvanced(advanced);
        const double first = double(entry.fieldReadings().first()->msecsSinceEpoch());
        QTEST(readout.readingAt(first + double(offsetMs)), "index");
        QTEST(readout.textAt(first + double(offsetMs)), "text");
    }

    void readoutWithoutReadings()
    {
        ReadingReadout readout;
        QCOMPARE(readout.readingAt(0), -1);
        QCOMPARE(readout.textAt(0), QString());
        FieldEntryFixture empty;
        readout.setFieldEntry(&empty);
        QCOMPARE(readout.textAt(1e12), QString());
        QCOMPARE(readout.readingAt(std::nan("")), -1);
    }

    // x across a chart maps onto the time range that the chart shows.
    void timeUnderThePointer()
    {
        GraphSeries series;
        series.setVertices(QVector<QPointF>{{1000.0, 0.1}, {5000.0, 0.2}});
        DateAxis axis;
        LineGraph chart;
        chart.setDrawAxes(false); // as the field pane shows it at first: the plot fills it
        chart.setXAxis(&axis);
        chart.addSeries(&series);
        const QRectF range = chart.range();
        QCOMPARE(ReadingReadout::timeAt(&chart, 0, 800), range.left());
        QCOMPARE(ReadingReadout::timeAt(&chart, 800, 800), range.right());
        QCOMPARE(ReadingReadout::timeAt(&chart, 200, 800), range.left() + range.width() / 4);
        QVERIFY(std::isnan(ReadingReadout::timeAt(nullptr, 200, 800)));
    }

    // The pointer rests near the right end of the chart of a recording that grows: the chart's
    // range widens under it, and the read-out names the reading in force at the new moment.
    void readoutFollowsAGrowingRecording()
    {
        FieldEntryFixture entry({{40, 10}, {75.46, 0.05}, {3, 12}});
        ExposureGraphSeries series;
        series.setFieldEntry(&entry);
        DateAxis axis;
        LineGraph chart;
        chart.setDrawAxes(false); // as the field pane shows it at first: the plot fills it
        chart.setXAxis(&axis);
        chart.addSeries(&series);
        ReadingReadout readout;
        QSignalSpy changed(&readout, &ReadingReadout::textChanged);
        readout.setFieldEntry(&entry);
        readout.setChart(&chart);
        readout.setChartWidth(800);
        readout.setPointerX(790);
        QCOMPARE(readout.text(), QString()); // the pointer is elsewhere
        readout.setPointerInside(true);
        auto expected = [&] { return readout.textAt(ReadingReadout::timeAt(&chart, 790, 800)); };
        QVERIFY(!readout.text().isEmpty());
        QCOMPARE(readout.text(), expected());

        const QString before = readout.text();
        changed.clear();
        entry.grow(20);
        QVERIFY(expected() != before);
        QCOMPARE(readout.text(), expected());
        QVERIFY(!changed.isEmpty());

        readout.setAdvanced(true);
        QVERIFY(readout.text().contains(QLatin1String("E-Field")));
        readout.setPointerInside(false);
        QCOMPARE(readout.text(), QString());
    }

    void wheelZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("angleDelta");
        QTest::addColumn<double>("expected");
        QTest::newRow("one notch in") << 1.0 << 120 << 2.0;
        QTest::newRow("two notches out") << 5.0 << -240 << 3.0;
        QTest::newRow("half a notch") << 3.0 << 60 << 3.0;
        QTest::newRow("in at the top") << 10.0 << 120 << 10.0;
        QTest::newRow("out at the bottom") << 1.0 << -360 << 1.0;
        QTest::newRow("far past the top") << 9.0 << 1200 << 10.0;
    }
    void wheelZoom()
    {
        QFETCH(double, zoom);
        QFETCH(int, angleDelta);
        QTEST(ChartZoom::zoomForWheel(zoom, angleDelta, 1, 10, 1), "expected");
    }

    // The moment under the anchor stays under it; the content never shows beyond its ends.
    void zoomKeepsTheAnchor_data()
    {
        QTest::addColumn<double>("contentX");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<double>("oldZoom");
        QTest::addColumn<double>("newZoom");
        QTest::addColumn<double>("expected");
        // Visible width 1000 throughout.
        QTest::newRow("in at the pointer") << 0.0 << 250.0 << 1.0 << 2.0 << 250.0;
        QTest::newRow("in at the middle (buttons)") << 1000.0 << 500.0 << 2.0 << 3.0 << 1750.0;
        QTest::newRow("out at the middle") << 1750.0 << 500.0 << 3.0 << 2.0 << 1000.0;
        QTest::newRow("out to 1") << 4000.0 << 300.0 << 5.0 << 1.0 << 0.0;
        QTest::newRow("in at the right end") << 1000.0 << 1000.0 << 2.0 << 4.0 << 3000.0;
        QTest::newRow("out near the right end, kept inside")
            << 8900.0 << 100.0 << 10.0 << 2.0 << 1000.0;
        QTest::newRow("in at the left edge") << 0.0 << 0.0 << 1.0 << 10.0 << 0.0;
    }
    void zoomKeepsTheAnchor()
    {
        QFETCH(double, contentX);
        QFETCH(double, anchor);
        QFETCH(double, oldZoom);
        QFETCH(double, newZoom);
        QTEST(ChartZoom::contentXAfterZoom(contentX, anchor, 1000, oldZoom, newZoom), "expected");
    }

    void statisticsLineFollowsTheRecording()
    {
        FieldEntryFixture entry;
        FieldStatisticsSummary summary;
        QSignalSpy changed(&summary, &FieldStatisticsSummary::textChanged);
        summary.setFieldEntry(&entry);
        QCOMPARE(summary.text(), QString()); // not loaded yet

        entry.grow(1);
        QCOMPARE(summary.text(), QStringLiteral("Peak 79.6 % at 11:01:00    Mean 79.6 %    "
                                                "Highest 6-min average 0.0 %    "
                                                "Above the limit 0:00:00    Duration 0:00:00"));

        // Ten readings a minute apart; the fixture's codes start again, so the E-field values are
        // those of codes 40, 40, 41, ..., 48, falling: the first is the peak, and the first six
        // make the highest six-minute average (of the seventh reading). Mean of the first nine.
        entry.grow(9);
        QCOMPARE(summary.text(), QStringLiteral("Peak 79.6 % at 11:01:00    Mean 74.2 %    "
                                                "Highest 6-min average 76.7 %    "
                                                "Above the limit 0:00:00    Duration 0:09:00"));
        QCOMPARE(changed.count(), 2);

        summary.setFieldEntry(nullptr);
        QCOMPARE(summary.text(), QString());
        entry.grow(1); // the old entry no longer reaches the line
        QCOMPARE(summary.text(), QString());
    }
};

QTEST_GUILESS_MAIN(FieldChartTest)
#include "tst_fieldchart.moc"

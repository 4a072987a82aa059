// SPDX-License-Identifier: GPL-3.0-or-later
// What the field pane reads from its chart, in C++: the reading in force under the pointer and
// its text, the zoom and pan arithmetic of the wheel, the buttons, dragging and zooming to a
// span, the statistics line that follows a growing recording, the span marked on the chart and
// its figures, and the remembered choice of scales. Runs with TZ=Europe/Berlin.

#include "FieldEntryFixture.h"
#include "TestSettings.h"

#include "ChartScales.h"
#include "ChartSpan.h"
#include "ChartZoom.h"
#include "DateAxis.h"
#include "ExposureGraphSeries.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "FieldStatisticsSummary.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "ReadingReadout.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

class FieldChartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // The settings of this run only.
        QVERIFY(m_config.isValid());
        keepSettingsIn(m_config.path());
    }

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

    void dragAndSpanZoom_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("expected");
        // Visible width 1000 throughout. drag: a the content position at the press, b the
        // pointer's way; zoom: a..b the span's fractions, the zoom given is ignored; place: the
        // span a..b at that zoom; focus: a the zoom chosen, b the highest.
        QTest::newRow("drag left: later") << "drag" << 1000.0 << -300.0 << 3.0 << 1300.0;
        QTest::newRow("drag right past the start") << "drag" << 100.0 << 300.0 << 3.0 << 0.0;
        QTest::newRow("drag left past the end") << "drag" << 1900.0 << -300.0 << 3.0 << 2000.0;
        QTest::newRow("drag at zoom 1") << "drag" << 0.0 << -300.0 << 1.0 << 0.0;
        QTest::newRow("a fifth of the recording") << "zoom" << 0.2 << 0.4 << 0.0 << 5.0;
        QTest::newRow("backwards") << "zoom" << 0.4 << 0.2 << 0.0 << 5.0;
        QTest::newRow("shorter than the highest zoom") << "zoom" << 0.5 << 0.52 << 0.0 << 10.0;
        QTest::newRow("all of it") << "zoom" << 0.0 << 1.0 << 0.0 << 1.0;
        QTest::newRow("centred") << "place" << 0.2 << 0.4 << 5.0 << 1000.0;
        QTest::newRow("at the start, kept inside") << "place" << 0.0 << 0.05 << 10.0 << 0.0;
        QTest::newRow("at the end, kept inside") << "place" << 0.9 << 1.0 << 10.0 << 9000.0;
        QTest::newRow("a moment, centred") << "place" << 0.3 << 0.3 << 4.0 << 700.0;
        QTest::newRow("focus from the whole") << "focus" << 1.0 << 10.0 << 0.0 << 4.0;
        QTest::newRow("focus keeps a closer zoom") << "focus" << 6.0 << 10.0 << 0.0 << 6.0;
        QTest::newRow("focus within the highest") << "focus" << 1.0 << 3.0 << 0.0 << 3.0;
        QTest::newRow("focus, no zoom allowed") << "focus" << 1.0 << 0.5 << 0.0 << 1.0;
    }
    void dragAndSpanZoom()
    {
        QFETCH(QString, what);
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, zoom);
        double result = 0;
        if (what == QLatin1String("drag"))
            result = ChartZoom::contentXAfterDrag(a, b, 1000, zoom);
        else if (what == QLatin1String("zoom"))
            result = ChartZoom::zoomToShow(a, b, 1, 10);
        else if (what == QLatin1String("focus"))
            result = ChartZoom::focusZoom(a, b);
        else
            result = ChartZoom::contentXToShow(a, b, 1000, zoom);
        QTEST(result, "expected");
    }

    // Readings at 0, 1, 2 and 3 s: a span covers whole readings, from the one in force at its
    // earlier end to the first one at or after its later end.
    void spanCoversWholeReadings_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("between readings") << 500.0 << 1500.0 << 0 << 2;
        QTest::newRow("on readings") << 1000.0 << 2000.0 << 1 << 2;
        QTest::newRow("backwards") << 2500.0 << 1200.0 << 1 << 3;
        QTest::newRow("from before the recording") << -100.0 << 500.0 << 0 << 1;
        QTest::newRow("past its end") << 2500.0 << 9000.0 << 2 << 3;
        QTest::newRow("a moment between two") << 1500.0 << 1500.0 << 1 << 2;
        QTest::newRow("a moment on one") << 1000.0 << 1000.0 << 1 << 1;
    }
    void spanCoversWholeReadings()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        const QPair<int, int> span = ChartSpan::coveringReadings({0, 1000, 2000, 3000}, from, to);
        QTEST(span.first, "first");
        QTEST(span.second, "last");
        QCOMPARE(ChartSpan::coveringReadings({}, 0, 10), qMakePair(-1, -1));
    }

    // The span's figures are the statistics of its readings, as the whole recording's are of
    // all of them; it follows the recording while it grows and goes with another recording.
    void spanFiguresFollowItsReadings()
    {
        // Exposures 40, 75.46, 12, 150 and 20 % a minute apart from 11:01 local time.
        FieldEntryFixture entry({{40, 10}, {75.46, 0.05}, {3, 12}, {150, 1}, {20, 0}});
        const QList<FieldReading*> readings = entry.fieldReadings();
        const double t0 = double(readings.first()->msecsSinceEpoch());
        ChartSpan span;
        QSignalSpy changed(&span, &ChartSpan::spanChanged);
        span.setFieldEntry(&entry);
        QVERIFY(!span.isActive());
        QCOMPARE(span.text(), QString());

        // Pressed 10 s after the second reading, dragged onto the fifth: readings 1..4.
        span.begin(t0 + 70000);
        QVERIFY(!span.isActive()); // one moment marks nothing
        span.extendTo(t0 + 240000);
        QVERIFY(span.isActive());
        QCOMPARE(span.first(), 1);
        QCOMPARE(span.last(), 4);
        QCOMPARE(span.start(), t0 + 60000);
        QCOMPARE(span.end(), t0 + 240000);
        const FieldStatistics expected = FieldStatistics::of(readings.mid(1, 4), false);
        const FieldStatistics s = span.statistics();
        QCOMPARE(s.readings, 4);
        QCOMPARE(s.durationSeconds, qint64(180));
        QCOMPARE(s.peak.value, 150.0);
        QCOMPARE(s.mean, expected.mean);
        QVERIFY(std::fabs(s.mean - (75.46 + 12 + 150) / 3) < 1e-9);
        QCOMPARE(s.secondsAboveLimit, qint64(60)); // 150 % for a minute; the last holds no time
        QCOMPARE(s.maxSixMinAvg.value, expected.maxSixMinAvg.value);
        QCOMPARE(span.text(),
                 QStringLiteral("Span 11:02:00 – 11:05:00    Δt 0:03:00    Peak 150.0 %    "
                                "Mean 79.2 %    Highest 6-min average %1    "
                                "Above the limit 0:01:00")
                     .arg(FieldStatisticsFormat::percent(expected.maxSixMinAvg.value)));

        // Dragged back before its start: the earlier end moves.
        span.extendTo(t0 - 5000);
        QCOMPARE(span.first(), 0);
        QCOMPARE(span.last(), 2);

        // Marked past the end of a recording that grows: the span reaches the new readings.
        span.clear();
        QVERIFY(!span.isActive());
        span.begin(t0 + 180000);
        span.extendTo(t0 + 3600000);
        QCOMPARE(span.last(), 4);
        entry.grow(3);
        QCOMPARE(span.first(), 3);
        QCOMPARE(span.last(), 7);
        QCOMPARE(span.statistics().readings, 5);

        // Another recording: no span.
        changed.clear();
        FieldEntryFixture other({{1, 1}, {2, 2}});
        span.setFieldEntry(&other);
        QVERIFY(!span.isActive());
        QCOMPARE(span.text(), QString());
        QCOMPARE(changed.count(), 1);
        span.extendTo(1e15); // begun for the old one no more: nothing from one moment
        QVERIFY(!span.isActive());
    }

    // Shift+arrows: the moving end goes by the amount, and at least to the next reading.
    void spanStepsByReadings()
    {
        FieldEntryFixture entry({{40, 10}, {75.46, 0.05}, {3, 12}, {150, 1}, {20, 0}});
        const double t0 = double(entry.fieldReadings().first()->msecsSinceEpoch());
        ChartSpan span;
        span.setFieldEntry(&entry);
        // From the middle of what is shown (30 s after the first reading), by a second.
        span.stepEnd(1, 1000, t0 + 30000);
        QCOMPARE(qMakePair(span.first(), span.last()), qMakePair(0, 1));
        span.stepEnd(1, 1000, 0);
        QCOMPARE(qMakePair(span.first(), span.last()), qMakePair(0, 2));
        // Two minutes at once.
        span.stepEnd(1, 120000, 0);
        QCOMPARE(qMakePair(span.first(), span.last()), qMakePair(0, 4));
        // Not past the end.
        span.stepEnd(1, 1000, 0);
        QCOMPARE(span.last(), 4);
        // Back over the fixed end: the moving end becomes the earlier one.
        for (int i = 0; i < 4; ++i)
            span.stepEnd(-1, 1000, 0);
        QCOMPARE(qMakePair(span.first(), span.last()), qMakePair(0, 1));
        span.clear();
        span.stepEnd(-1, 1000, t0 + 150000);
        QCOMPARE(qMakePair(span.first(), span.last()), qMakePair(2, 3));
        QVERIFY(span.isActive());
        ChartSpan empty;
        empty.stepEnd(1, 1000, 0);
        QVERIFY(!empty.isActive());
    }

    // The scales are remembered: a fitted scale draws them too.
    void scalesAreRemembered()
    {
        {
            ChartScales scales;
            QVERIFY(!scales.showScales() && !scales.fit() && !scales.drawScales());
            QSignalSpy drawn(&scales, &ChartScales::drawScalesChanged);
            scales.setFit(true);
            QVERIFY(scales.drawScales());
            scales.setShowScales(true);
            scales.setFit(false);
            QVERIFY(scales.drawScales());
            QCOMPARE(drawn.count(), 1);
            scales.setFit(true);
        }
        ChartScales again;
        QVERIFY(again.showScales() && again.fit());
        QCOMPARE(QSettings().value(QStringLiteral("FieldPane/fitScale")).toBool(), true);
        again.setShowScales(false);
        again.setFit(false);
        QVERIFY(!ChartScales().drawScales());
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

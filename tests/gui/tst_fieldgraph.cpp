// SPDX-License-Identifier: GPL-3.0-or-later
// The field graph beyond its line: the voice notes spoken during a recording, marked at their
// start (hover tells start and length, a click plays the note), the scales on demand (time and
// percentage axes with a grid and a dashed line at the limit), remembered over a restart and
// carried into the PDF report, scales that follow the zoom, the scale fitted to the readings in
// view, and a span marked on the chart with its figures, copy and report.
//
// The meter is an image (fieldgraph.image.txt) whose field recording of 10:00 UTC has two voice
// notes within it, and one a second after its last reading; one of three hours lies a day
// before.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "AudioDataEntry.h"
#include "AxisBase.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "PercentAxis.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <cmath>

namespace {
const QDateTime SpokenRecording(QDate(2026, 11, 3), QTime(10, 0), Qt::UTC);
const QDateTime ThreeHours(QDate(2026, 11, 2), QTime(8, 0), Qt::UTC);
const QColor AxisColour(0x88, 0x88, 0x88);
const QColor LimitColour(0xd4, 0x3f, 0x3a);

bool nearColour(QRgb pixel, const QColor& colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
               std::abs(qBlue(pixel) - colour.blue()) <=
           tolerance;
}

// Pixels of the colour within rect of the image.
int countColour(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += nearColour(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

QString poppler(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(ScreenTest::LoadTimeout) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

class FieldGraphTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void marksVoiceNotes();
    void turnsScalesOn();
    void scalesAreRemembered();
    void scalesFollowTheZoom();
    void fitsTheScaleToTheReadings();
    void marksASpan();
    void closeEndsProgram() { closeWindow(); }

private:
    // Shows the field recording that was spoken over, read whole.
    FieldDataEntry* showSpokenRecording() { return showRecording(SpokenRecording); }
    // Shows the field recording that starts at start, read whole.
    FieldDataEntry* showRecording(const QDateTime& start);
    // Sets the zoom with the buttons.
    bool zoomTo(int zoom);
    // The moment at x of the visible chart (scales off: the plot fills it; on: inside them).
    double momentAt(double x) const;
    // Separate runs of the axis' colour along the band below the plot: the time axis' labels.
    static int labelsBelow(const QImage& image, const QRectF& plot);
    // The chart as the window shows it, in the chart item's coordinates.
    QImage chartImage();
    QQuickItem* chartItem() const { return m_driver->viewItem(QStringLiteral("chart")); }
    LineGraph* lineGraph() const
    {
        return qobject_cast<LineGraph*>(m_driver->find(
            QStringLiteral("lineGraph"), m_driver->viewItem(QStringLiteral("fieldPane"))));
    }
};

FieldDataEntry* FieldGraphTest::showRecording(const QDateTime& start)
{
    if (!waitForIndex())
        return nullptr;
    int row = -1;
    const QList<QObject*> list = entries();
    for (int i = 0; i < list.size(); ++i) {
        auto* entry = qobject_cast<FieldDataEntry*>(list.at(i));
        if (entry && entry->dateTime() == start)
            row = i;
    }
    auto* entry = row >= 0 ? qobject_cast<FieldDataEntry*>(list.at(row)) : nullptr;
    if (!entry || !selectRow(row) ||
        !QTest::qWaitFor([&] { return m_driver->isViewItemVisible(QStringLiteral("fieldPane")); },
                         UiTimeout) ||
        !QTest::qWaitFor([entry] { return entry->isLoaded(); }, LoadTimeout))
        return nullptr;
    QTest::qWait(200); // the chart repaints
    return entry;
}

bool FieldGraphTest::zoomTo(int zoom)
{
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    for (int i = 0; i < 20 && pane->property("zoom").toInt() != zoom; ++i) {
        const bool in = pane->property("zoom").toInt() < zoom;
        if (!m_driver->clickViewItem(in ? QStringLiteral("zoomInButton")
                                        : QStringLiteral("zoomOutButton")))
            return false;
    }
    QTest::qWait(200); // the chart repaints
    return pane->property("zoom").toInt() == zoom;
}

double FieldGraphTest::momentAt(double x) const
{
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    LineGraph* chart = lineGraph();
    if (!chart->drawAxes()) {
        const QRectF range = chart->range();
        return range.left() + (chartArea->property("contentX").toDouble() + x) /
                                  chartArea->property("contentWidth").toDouble() * range.width();
    }
    return chart->pixelToX(x, chartArea->width());
}

int FieldGraphTest::labelsBelow(const QImage& image, const QRectF& plot)
{
    int labels = 0;
    int gap = 100;
    for (int x = int(plot.left()) + 2; x < int(plot.right()); ++x) {
        const bool ink =
            countColour(
                image, QRect(x, int(plot.bottom()) + 3, 1, image.height() - int(plot.bottom()) - 3),
                AxisColour) > 0;
        if (ink && gap >= 8)
            ++labels;
        gap = ink ? 0 : gap + 1;
    }
    return labels;
}

QImage FieldGraphTest::chartImage()
{
    QQuickItem* chart = chartItem();
    const QImage window = m_driver->window()->grabWindow();
    const QRectF rect = chart->mapRectToScene(QRectF(0, 0, chart->width(), chart->height()));
    return window.copy(rect.toAlignedRect());
}

void FieldGraphTest::marksVoiceNotes()
{
    FieldDataEntry* recording = showSpokenRecording();
    QVERIFY(recording);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    LineGraph* chart = lineGraph();
    QVERIFY(pane && chartArea && chart);

    // Two marks: at 10:00:30 and at 10:04:30; not the note a second after the end.
    QList<QQuickItem*> marks;
    QTRY_VERIFY_WITH_TIMEOUT(
        (
            marks.clear(),
            [&] {
                for (QObject* object : m_driver->findAll(QStringLiteral("voiceNoteMark"), pane)) {
                    auto* item = qobject_cast<QQuickItem*>(object);
                    if (item && item->isVisible())
                        marks.append(item);
                }
            }(),
            marks.size() == 2),
        UiTimeout);
    std::sort(marks.begin(), marks.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
    const QDateTime starts[] = {SpokenRecording.addSecs(30), SpokenRecording.addSecs(270)};
    const QRectF range = chart->range();
    const double width = chartArea->property("contentWidth").toDouble();
    for (int i = 0; i < 2; ++i) {
        auto* note = qobject_cast<AudioDataEntry*>(marks[i]->property("note").value<QObject*>());
        QVERIFY(note);
        QCOMPARE(note->dateTime(), starts[i]);
        // Where the note's moment lies on the chart, to a pixel or two (the line's half width).
        const double expected =
            (double(starts[i].toMSecsSinceEpoch()) - range.left()) / range.width() * width;
        const double centre = marks[i]->x() + marks[i]->width() / 2;
        QVERIFY2(
            std::fabs(centre - expected) <= 2,
            qPrintable(
                QStringLiteral("mark %1 at %2, expected %3").arg(i).arg(centre).arg(expected)));
    }

    // Hovering the second reads the note from the meter and tells its start and length.
    QQuickItem* glyph = m_driver->item(QStringLiteral("voiceNoteGlyph"), marks[1]);
    QQuickItem* tip = m_driver->item(QStringLiteral("voiceNoteTip"), marks[1]);
    QVERIFY(glyph && tip);
    QVERIFY(!tip->isVisible());
    QTest::mouseMove(m_driver->window(),
                     glyph->mapToScene(QPointF(glyph->width() / 2, glyph->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), UiTimeout);
    // The read-out under the pointer gives way to the mark.
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("readoutBox")), UiTimeout);
    auto* spoken = qobject_cast<AudioDataEntry*>(marks[1]->property("note").value<QObject*>());
    QTRY_VERIFY_WITH_TIMEOUT(spoken->isLoaded(), LoadTimeout);
    // 21000 codes less 107 ms at each end: 2.8 s.
    const QString expectedTip =
        QStringLiteral("Voice note %1, 2.8 s").arg(FieldStatisticsFormat::clockTime(starts[1]));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_driver->item(QStringLiteral("voiceNoteText"), marks[1])->property("text").toString(),
        expectedTip, UiTimeout);
    QCOMPARE(expectedTip, QStringLiteral("Voice note 11:04:30, 2.8 s")); // Berlin, in winter
    m_driver->screenshot(QStringLiteral("voice-note-hover"));

    // A click plays it, with a word in the header; a second click stops it. The first note, not
    // read yet, is read and then played.
    QVERIFY(player()->property("isAvailable").toBool());
    QSignalSpy started(player(), SIGNAL(started()));
    QVERIFY(m_driver->click(glyph));
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, UiTimeout);
    QVERIFY(player()->property("isPlaying").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("voiceNotePlaying")),
                             UiTimeout);
    m_driver->screenshot(QStringLiteral("voice-note-playing"));
    QVERIFY(m_driver->click(glyph));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("voiceNotePlaying")));

    auto* first = qobject_cast<AudioDataEntry*>(marks[0]->property("note").value<QObject*>());
    QVERIFY(!first->isLoaded());
    QVERIFY(m_driver->click(m_driver->item(QStringLiteral("voiceNoteGlyph"), marks[0])));
    QTRY_VERIFY_WITH_TIMEOUT(started.count() == 2, LoadTimeout);
    QVERIFY(first->isLoaded());
    QVERIFY(player()->property("isPlaying").toBool());

    // The later recording was not spoken over; showing it ends the note.
    QCOMPARE(findEntry(DataEntry::Field, 0), 0);
    QVERIFY(selectRow(0));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<FieldDataEntry*>(entries().at(0))->isLoaded(),
                             LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QObject* object : m_driver->findAll(QStringLiteral("voiceNoteMark"), pane)) {
                auto* item = qobject_cast<QQuickItem*>(object);
                if (item && item->isVisible())
                    return false;
            }
            return true;
        }(),
        UiTimeout);
}

void FieldGraphTest::turnsScalesOn()
{
    QVERIFY(showSpokenRecording());
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    LineGraph* chart = lineGraph();
    QVERIFY(pane && chart);

    // Off in a fresh setting: the line fills the chart, no axis, no limit line.
    QVERIFY(!pane->property("showScales").toBool());
    QVERIFY(!chart->drawAxes() && !chart->drawGridLines() && !chart->drawLimitLine());
    const QImage bare = chartImage();
    QCOMPARE(countColour(bare, bare.rect(), LimitColour), 0);
    m_driver->screenshot(QStringLiteral("scales-off"));

    QVERIFY(m_driver->clickViewItem(QStringLiteral("scalesButton")));
    QTRY_VERIFY_WITH_TIMEOUT(chart->drawAxes(), UiTimeout);
    QVERIFY(chart->drawGridLines() && chart->drawLimitLine());
    QCOMPARE(chart->limitValue(), 1.0);
    QTest::qWait(200);
    const QImage scaled = chartImage();
    // The vertical axis down the plot's left edge with its labels left of it, where the bare
    // chart had nothing; the dashed limit line across the plot at 100 % (of 0..200 %): coloured
    // in places, not all along.
    const QRectF plot = chart->plotRect(QRectF(0, 0, scaled.width(), scaled.height()));
    const int axisColumn = int(std::floor(plot.left()));
    // (Below the voice notes' glyphs at the top.)
    const QRect labels(0, 20, axisColumn - 2, scaled.height() - 20);
    QCOMPARE(countColour(bare, labels, AxisColour), 0);
    QVERIFY2(countColour(scaled, labels, AxisColour) > 20, "no labels on the percentage axis");
    QVERIFY2(countColour(scaled, QRect(axisColumn - 1, int(plot.top()), 3, int(plot.height())),
                         AxisColour) > plot.height() / 2,
             "no vertical axis");
    const int limitRow = int(std::floor(plot.bottom() - plot.height() / 2));
    const int dashes = countColour(
        scaled, QRect(int(plot.left()), limitRow - 1, int(plot.width()), 3), LimitColour);
    QVERIFY2(dashes > plot.width() / 4 && dashes < 2 * plot.width(),
             qPrintable(QStringLiteral("limit line: %1 pixels").arg(dashes)));
    m_driver->screenshot(QStringLiteral("scales-on"));

    // Remembered for the next start.
    QTRY_VERIFY_WITH_TIMEOUT(QSettings().value(QStringLiteral("FieldPane/showScales")).toBool(),
                             UiTimeout);
}

void FieldGraphTest::scalesAreRemembered()
{
    // The run before turned the scales on.
    FieldDataEntry* recording = showSpokenRecording();
    QVERIFY(recording);
    LineGraph* chart = lineGraph();
    QVERIFY(chart);
    QVERIFY(m_driver->viewProperty(QStringLiteral("fieldPane"), "showScales").toBool());
    QVERIFY(chart->drawAxes() && chart->drawGridLines() && chart->drawLimitLine());

    // The read-out names the reading drawn under the pointer, inside the axes: three seconds
    // before the reading of 10:05:00 (where the level steps up), the one before it.
    const QList<FieldReading*> readings = recording->fieldReadings();
    QCOMPARE(readings.size(), 60);
    const FieldReading* before = readings.at(29);
    QCOMPARE(readings.at(30)->msecsSinceEpoch(), SpokenRecording.addSecs(300).toMSecsSinceEpoch());
    QVERIFY(readings.at(30)->MaxField() != before->MaxField());
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    const double x = chart->xToPixel(double(SpokenRecording.addSecs(297).toMSecsSinceEpoch()),
                                     chartArea->property("contentWidth").toDouble());
    QTest::mouseMove(m_driver->window(),
                     chartArea->mapToScene(QPointF(x, chartArea->height() / 2)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(
        m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString(),
        QStringLiteral("%1  Exposure %2")
            .arg(FieldStatisticsFormat::clockTime(before->dateTime()),
                 FieldStatisticsFormat::percent(before->MaxField())),
        UiTimeout);
    m_driver->screenshot(QStringLiteral("scales-remembered"));

    // The PDF made from the window carries them: the axes' labels, and the dashed limit line.
    const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(m_driver->window(), "saveReportFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    const QString text =
        poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .simplified();
    // Labels only the axes have (the tables name 100 % and 200 %); local times (Berlin): the
    // recording runs 11:00:00 to 11:09:50.
    for (const QString& label : {QStringLiteral("40 %"), QStringLiteral("160 %"),
                                 QStringLiteral("11:02"), QStringLiteral("11:08")})
        QVERIFY2(text.contains(label), qPrintable(QStringLiteral("lacks: ") + label));

    const QString stem = m_folder.filePath(QStringLiteral("page"));
    poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
             QStringLiteral("-singlefile"), path, stem});
    const QImage page(stem + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    // Beside the run's screenshots, to be looked at.
    const QString shots = QStringLiteral("screenshots/") +
                          qEnvironmentVariable("KORVANE_GUI_RUN", QStringLiteral("run"));
    QDir().mkpath(shots);
    page.save(shots + QStringLiteral("/report-page.png"));
    // A row that is the limit line: red in dashes, with gaps between them.
    int bestRow = -1;
    int bestCount = 0;
    for (int y = 0; y < page.height(); ++y) {
        const int count = countColour(page, QRect(0, y, page.width(), 1), LimitColour, 80);
        if (count > bestCount) {
            bestCount = count;
            bestRow = y;
        }
    }
    QVERIFY2(bestCount > page.width() / 4, qPrintable(QString::number(bestCount)));
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < page.width(); ++x) {
        const bool red = nearColour(page.pixel(x, bestRow), LimitColour, 80);
        runs += red && !inRun ? 1 : 0;
        inRun = red;
    }
    QVERIFY2(runs > 10, qPrintable(QStringLiteral("%1 dashes").arg(runs)));
}

// The scales are those of the part in view: at every zoom several time labels, in a unit that
// suits the part shown, and the percentage axis beside the plot. A new recording opens whole,
// and the read-out follows a drag.
void FieldGraphTest::scalesFollowTheZoom()
{
    FieldDataEntry* recording = showRecording(ThreeHours);
    QVERIFY(recording);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    LineGraph* chart = lineGraph();
    QVERIFY(pane && chartArea && chart && chart->xAxis());
    if (!pane->property("showScales").toBool())
        QVERIFY(m_driver->clickViewItem(QStringLiteral("scalesButton")));
    QTRY_VERIFY_WITH_TIMEOUT(chart->drawAxes(), UiTimeout);
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);

    struct Row
    {
        int zoom;
        double stepMinutes;
        const char* shot;
    };
    // Three hours across the pane: half hours; a third of it: ten minutes; a tenth: five.
    for (const Row& row : {Row{1, 30, "zoom-1"}, Row{3, 10, "zoom-3"}, Row{10, 5, "zoom-10"}}) {
        QVERIFY(zoomTo(row.zoom));
        // Somewhere in the middle of the recording.
        chartArea->setProperty("contentX", 0.4 * (chartArea->property("contentWidth").toDouble() -
                                                  chartArea->width()));
        QTest::qWait(200);
        const QRectF visible = chart->visibleRange();
        QVERIFY(std::fabs(visible.width() * row.zoom - chart->range().width()) < 1000);
        const AxisBase* time = chart->xAxis();
        const double step = time->step(visible.left(), visible.right());
        QCOMPARE(step, row.stepMinutes * 60000);
        const QVector<double> ticks = time->tickValues(visible.left(), visible.right());
        QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
        QCOMPARE(time->describe(ticks.first(), step),
                 QDateTime::fromMSecsSinceEpoch(qint64(ticks.first())).toString("hh:mm"));

        m_driver->screenshot(QString::fromLatin1(row.shot));
        const QImage image = chartImage();
        const QRectF plot = chart->plotRect(QRectF(0, 0, image.width(), image.height()));
        const int labels = labelsBelow(image, plot);
        QVERIFY2(labels >= 3 && labels <= ticks.size() + 1,
                 qPrintable(QStringLiteral("zoom %1: %2 time labels for %3 ticks")
                                .arg(row.zoom)
                                .arg(labels)
                                .arg(ticks.size())));
        // The percentage axis' labels left of the plot, whatever the place.
        QVERIFY2(countColour(image, QRect(0, 20, int(plot.left()) - 2, image.height() - 40),
                             AxisColour) > 20,
                 "no labels on the percentage axis");
    }

    // The read-out follows a drag: the moment under the pointer as the chart moves with it.
    QQuickWindow* window = m_driver->window();
    auto readoutAt = [&](double x) {
        const double t = momentAt(x);
        const QList<FieldReading*> readings = recording->fieldReadings();
        int index = -1;
        while (index + 1 < readings.size() && readings[index + 1]->msecsSinceEpoch() <= t)
            ++index;
        return index < 0 ? QString()
                         : QStringLiteral("%1  Exposure %2")
                               .arg(FieldStatisticsFormat::clockTime(readings[index]->dateTime()),
                                    FieldStatisticsFormat::percent(readings[index]->MaxField()));
    };
    const double y = chartArea->height() / 2;
    QPoint at = chartArea->mapToScene(QPointF(0.8 * chartArea->width(), y)).toPoint();
    const double pressed = chartArea->property("contentX").toDouble();
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 6; ++step) {
        at.rx() -= 40;
        QTest::mouseMove(window, at, 16);
        const double x = chartArea->mapFromScene(QPointF(at)).x();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString(), readoutAt(x),
            UiTimeout);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, 16);
    QCOMPARE(chartArea->property("contentX").toDouble(), pressed + 240);

    // Another recording opens whole.
    QVERIFY(showSpokenRecording());
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 1.0, UiTimeout);
    QCOMPARE(chartArea->property("contentX").toDouble(), 0.0);
    // Its ten minutes at zoom 10: a minute in view, in seconds.
    QVERIFY(zoomTo(10));
    const QRectF visible = chart->visibleRange();
    const double step = chart->xAxis()->step(visible.left(), visible.right());
    QCOMPARE(step, 10000.0);
    const double tick = chart->xAxis()->tickValues(visible.left(), visible.right()).value(0);
    QCOMPARE(chart->xAxis()->describe(tick, step),
             QDateTime::fromMSecsSinceEpoch(qint64(tick)).toString("hh:mm:ss"));
    m_driver->screenshot(QStringLiteral("zoom-10-seconds"));
    QVERIFY(zoomTo(1));
}

// The fit button scales the percentage axis to the readings in view, with room above them; the
// limit line stays where it is in range. Remembered; off again, the fixed 0..200 %.
void FieldGraphTest::fitsTheScaleToTheReadings()
{
    FieldDataEntry* recording = showRecording(ThreeHours);
    QVERIFY(recording);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    LineGraph* chart = lineGraph();
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QVERIFY(pane && chartArea && chart && exposure);
    QVERIFY(!pane->property("fitScale").toBool());
    QCOMPARE(chart->range().bottom(), 2.0);

    // The peak of the readings in view, as the series draws them.
    auto peakInView = [&] {
        const QRectF visible = chart->visibleRange();
        double peak = 0;
        const QVector<QPointF>& points = exposure->vertices();
        for (int i = 0; i < points.size(); ++i) {
            const bool inside = points[i].x() >= visible.left() && points[i].x() <= visible.right();
            const bool neighbour =
                (i + 1 < points.size() && points[i].x() < visible.left() &&
                 points[i + 1].x() >= visible.left()) ||
                (i > 0 && points[i].x() > visible.right() && points[i - 1].x() <= visible.right());
            if (inside || neighbour)
                peak = std::max(peak, points[i].y());
        }
        return peak;
    };

    QVERIFY(m_driver->clickViewItem(QStringLiteral("fitButton")));
    QTRY_VERIFY_WITH_TIMEOUT(pane->property("fitScale").toBool(), UiTimeout);
    QVERIFY(chart->drawAxes() && chart->drawLimitLine());
    // The whole recording: its ten minutes above the limit keep the limit in range.
    const double wholePeak = peakInView();
    QVERIFY2(wholePeak > 1, qPrintable(QString::number(wholePeak)));
    QCOMPARE(chart->range().bottom(), PercentAxis::fittedTop(0, wholePeak, 8));
    QVERIFY(chart->range().bottom() > wholePeak && chart->range().bottom() < 2 * wholePeak);
    QTest::qWait(200);
    QImage image = chartImage();
    QVERIFY2(countColour(image, image.rect(), LimitColour) > image.width() / 4, "no limit line");
    m_driver->screenshot(QStringLiteral("fit-scale"));

    // Zoomed in on the background at the start: a few percent fill the chart, the limit is out
    // of range.
    QVERIFY(zoomTo(10));
    chartArea->setProperty("contentX", 0.0);
    QTest::qWait(200);
    const double background = peakInView();
    QVERIFY2(background > 0 && background < 0.2, qPrintable(QString::number(background)));
    QCOMPARE(chart->range().bottom(), PercentAxis::fittedTop(0, background, 8));
    QVERIFY(chart->range().bottom() < 1);
    image = chartImage();
    QCOMPARE(countColour(image, image.rect(), LimitColour), 0);
    m_driver->screenshot(QStringLiteral("fit-scale-background"));
    QTRY_VERIFY_WITH_TIMEOUT(QSettings().value(QStringLiteral("FieldPane/fitScale")).toBool(),
                             UiTimeout);

    QVERIFY(m_driver->clickViewItem(QStringLiteral("fitButton")));
    QTRY_COMPARE_WITH_TIMEOUT(chart->range().bottom(), 2.0, UiTimeout);
    QVERIFY(!QSettings().value(QStringLiteral("FieldPane/fitScale")).toBool());
    QVERIFY(zoomTo(1));
}

// Shift+drag marks a span of whole readings: its figures are the statistics of those readings;
// it zooms, copies and makes its report; Shift+arrows move its end, Escape clears it. The plain
// drag still pans (scalesFollowTheZoom) and the wheel zooms (the field pane's test).
void FieldGraphTest::marksASpan()
{
    FieldDataEntry* recording = showRecording(ThreeHours);
    QVERIFY(recording);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    QObject* span = m_driver->find(QStringLiteral("span"), pane);
    QVERIFY(pane && chartArea && span);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("spanBar")));
    QQuickWindow* window = m_driver->window();
    const double y = chartArea->height() / 2;
    const double width = chartArea->width();

    // From 30 % to 55 % of the chart: from the reading in force there to the first at or after.
    const double from = momentAt(0.3 * width);
    const double to = momentAt(0.55 * width);
    QPoint at = chartArea->mapToScene(QPointF(0.3 * width, y)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::ShiftModifier, at);
    const QPoint end = chartArea->mapToScene(QPointF(0.55 * width, y)).toPoint();
    while (at.x() < end.x()) {
        at.setX(std::min(end.x(), at.x() + 25));
        QTest::mouseMove(window, at, 16);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::ShiftModifier, at, 16);
    QTRY_VERIFY_WITH_TIMEOUT(span->property("active").toBool(), UiTimeout);
    QCOMPARE(chartArea->property("contentX").toDouble(), 0.0); // not panned

    const QList<FieldReading*> readings = recording->fieldReadings();
    int first = 0;
    while (first + 1 < readings.size() && readings[first + 1]->msecsSinceEpoch() <= from)
        ++first;
    int last = first;
    while (last + 1 < readings.size() && readings[last]->msecsSinceEpoch() < to)
        ++last;
    QCOMPARE(span->property("first").toInt(), first);
    QCOMPARE(span->property("last").toInt(), last);
    using Format = FieldStatisticsFormat;
    const FieldStatistics s =
        FieldStatistics::of(readings.mid(first, last - first + 1), recording->isFieldDataPublic());
    // The span holds the readings above the limit, an hour in.
    QVERIFY2(s.secondsAboveLimit > 0, "the span misses the readings above the limit");
    const QString figures =
        QStringLiteral("Span %1 – %2    Δt %3    Peak %4    Mean %5    Highest 6-min average %6"
                       "    Above the limit %7")
            .arg(Format::clockTime(readings[first]->dateTime()),
                 Format::clockTime(readings[last]->dateTime()), Format::duration(s.durationSeconds),
                 Format::percent(s.peak.value), Format::percent(s.mean),
                 Format::percent(s.maxSixMinAvg.value), Format::duration(s.secondsAboveLimit));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("spanBar")), UiTimeout);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("spanFigures"), "text").toString(), figures);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("spanShade")));
    QTest::mouseMove(window, chartArea->mapToScene(QPointF(0.45 * width, y)).toPoint());
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("span"));

    // Copied as CSV: the span's readings, each after its back-fill line.
    QGuiApplication::clipboard()->clear();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("copySpanCsvButton")));
    QVERIFY(waitForNotification(QStringLiteral("Copied to clipboard")));
    const QStringList lines =
        QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1 + 2 * (last - first + 1));
    QVERIFY(lines.at(2).startsWith(
        readings[first]->dateTime().toLocalTime().toString("yyyy/MM/dd HH:mm:ss")));
    QVERIFY(lines.last().startsWith(
        readings[last]->dateTime().toLocalTime().toString("yyyy/MM/dd HH:mm:ss")));

    // Its report.
    const QString path = m_folder.filePath(QStringLiteral("span.pdf"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("saveSpanPdfButton")));
    QVERIFY(acceptFileDialog(m_folder.path(), QStringLiteral("span.pdf")));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    const QString text =
        poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .simplified();
    for (const QString& shown :
         {QStringLiteral("Span of the recording of %1").arg(Format::localTime(ThreeHours)),
          QStringLiteral("Exposure over the span"),
          QStringLiteral("Readings %1").arg(last - first + 1),
          QStringLiteral("Start %1").arg(Format::localTimeWithOffset(readings[first]->dateTime())),
          QStringLiteral("Time above the limit %1").arg(Format::duration(s.secondsAboveLimit))})
        QVERIFY2(text.contains(shown), qPrintable(QStringLiteral("lacks: ") + shown));
    // Its page beside the run's screenshots, to be looked at.
    const QString shots = QStringLiteral("screenshots/") +
                          qEnvironmentVariable("KORVANE_GUI_RUN", QStringLiteral("run"));
    QDir().mkpath(shots);
    poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
             QStringLiteral("-singlefile"), path, shots + QStringLiteral("/span-report-page")});
    QVERIFY(!QImage(shots + QStringLiteral("/span-report-page.png")).isNull());

    // Zoom to span: the span fills the view, its middle in the middle.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomToSpanButton")));
    const double startTime = double(readings[first]->msecsSinceEpoch());
    const double endTime = double(readings[last]->msecsSinceEpoch());
    LineGraph* chart = lineGraph();
    QTRY_VERIFY_WITH_TIMEOUT(pane->property("zoom").toDouble() > 3, UiTimeout);
    const QRectF visible = chart->visibleRange();
    QVERIFY(std::fabs(visible.center().x() - (startTime + endTime) / 2) < visible.width() / 100);
    QVERIFY(std::fabs(visible.width() - (endTime - startTime)) < visible.width() / 100);
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("span-zoomed"));

    // Shift+Right moves the later end on, Escape clears the span and nothing else.
    QVERIFY(activateWindow());
    QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(span->property("last").toInt() > last, UiTimeout);
    QCOMPARE(span->property("first").toInt(), first);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!span->property("active").toBool(), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("spanBar")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    // Another recording has none.
    QTest::keyClick(window, Qt::Key_Left, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(span->property("active").toBool(), UiTimeout);
    QVERIFY(showSpokenRecording());
    QVERIFY(!span->property("active").toBool());
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new FieldGraphTest(driver); });
}

#include "tst_fieldgraph.moc"

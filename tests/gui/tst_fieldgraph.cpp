// SPDX-License-Identifier: GPL-3.0-or-later
// The field graph beyond its line: the voice notes spoken during a recording, marked at their
// start (hover tells start and length, a click plays the note), and the scales on demand (time
// and percentage axes with a grid and a dashed line at the limit), remembered over a restart and
// carried into the PDF report.
//
// The meter is an image (fieldgraph.image.txt) whose field recording of 10:00 UTC has two voice
// notes within it, and one a second after its last reading.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatisticsFormat.h"
#include "LineGraph.h"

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
    void closeEndsProgram() { closeWindow(); }

private:
    // Shows the field recording that was spoken over, read whole.
    FieldDataEntry* showSpokenRecording();
    // The chart as the window shows it, in the chart item's coordinates.
    QImage chartImage();
    QQuickItem* chartItem() const { return m_driver->viewItem(QStringLiteral("chart")); }
    LineGraph* lineGraph() const
    {
        return qobject_cast<LineGraph*>(m_driver->find(
            QStringLiteral("lineGraph"), m_driver->viewItem(QStringLiteral("fieldPane"))));
    }
};

FieldDataEntry* FieldGraphTest::showSpokenRecording()
{
    if (!waitForIndex())
        return nullptr;
    int row = -1;
    const QList<QObject*> list = entries();
    for (int i = 0; i < list.size(); ++i) {
        auto* entry = qobject_cast<FieldDataEntry*>(list.at(i));
        if (entry && entry->dateTime() == SpokenRecording)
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

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new FieldGraphTest(driver); });
}

#include "tst_fieldgraph.moc"

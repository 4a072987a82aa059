// SPDX-License-Identifier: GPL-3.0-or-later
// The field pane: a recording's staircase chart, its zoom, pan and advanced view, the statistics
// line, the read-out under the pointer, the PDF report, the newest recording growing while it is
// shown, the copies as CSV and TSV, and the loading percentage over a slow link.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "CommaSeparatedExporter.h"
#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "GraphSeries.h"
#include "LineGraph.h"
#include "TabSeparatedExporter.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

// The text that an exporter of the given kind makes of the entry, from an exporter of the test's
// own.
QString referenceText(const QString& kind, FieldDataEntry* entry)
{
    // Only "csv" picks the comma-separated exporter; any other kind falls through to the
    // tab-separated one, so a misspelt kind in a data row would be compared with TSV text.
    std::unique_ptr<FieldDataExporter> exporter;
    if (kind == QLatin1String("csv"))
        exporter = std::make_unique<CommaSeparatedExporter>();
    else
        exporter = std::make_unique<TabSeparatedExporter>();
    // The spy is connected before format() is called, so it is already listening when the answer
    // comes.
    QSignalSpy ready(exporter.get(), &FieldDataExporter::dataReady);
    exporter->format(entry, true);
    // The result is kept instead of returning early, because the exporter has to be stopped after
    // a timeout as well.
    const bool answered = ready.wait(ScreenTest::UiTimeout);
    // The exporter is told to stop and then waited for, so that its work is over before the
    // unique_ptr destroys it on return.
    exporter->shutdown();
    exporter->wait();
    // The text is the signal's second argument, read as one character per byte. After a timeout
    // the spy may be empty and first() must not be called; the empty string returned instead
    // cannot match the clipboard text in copiesFieldData, which is known not to be empty.
    return answered ? QString::fromLatin1(ready.first().at(1).toByteArray()) : QString();
}

// The read-out's text for the reading of the entry in force at msecs (the last one taken at or
// before it), empty before the first.
QString readoutFor(FieldDataEntry* entry, double msecs)
{
    const QList<FieldReading*> readings = entry->fieldReadings();
    // The loop looks one reading ahead and relies on the readings being in ascending time. With
    // readings at 1000, 2000 and 3000, msecs 2500 stops at index 1, msecs 2000 also gives 1
    // because of the <=, and msecs 500 leaves -1, which means that no reading is in force yet.
    int index = -1;
    while (index + 1 < readings.size() && readings[index + 1]->msecsSinceEpoch() <= msecs)
        ++index;
    if (index < 0)
        return QString();
    // This has to match the pane's read-out character for character, including the two spaces
    // before "Exposure".
    return QStringLiteral("%1  Exposure %2")
        .arg(FieldStatisticsFormat::clockTime(readings[index]->dateTime()),
             FieldStatisticsFormat::percent(readings[index]->MaxField()));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, all against the same driver
// and window. What one slot leaves behind, such as loaded recordings, the zoom or the advanced
// view, is therefore what the next one starts from, and reordering them can change results.
class FieldPaneTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void fieldRecordingShowsGraph();
    void zoomAndAdvancedView();
    void analysesFieldRecording();
    void newestRecordingGrowsWhileShown();
    void copiesFieldData_data();
    void copiesFieldData();
    void fieldPaneShowsLoadingPercent();
    // Has to stay the last slot, since every slot above needs the window that this one closes.
    void closeEndsProgram() { closeWindow(); }
};

void FieldPaneTest::fieldRecordingShowsGraph()
{
    QVERIFY(waitForIndex());
    // The newest recording is still being written; take an older, finished one.
    const int stored = findEntry(DataEntry::Field, 1);
    // Rules out row 0, the recording that is still growing, as well as a negative row.
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    QVERIFY(selectRow(stored));
    // Compares object identity: the presenter must hold the very entry from the list, not one with
    // equal contents.
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), entry);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("nothingPane")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(), stored);

    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QVERIFY(exposure);
    const int readings = entry->fieldReadings().size();
    // With a single reading the expected vertex count would be 2 * (1 - 1) = 0, which a chart that
    // drew nothing would satisfy. With 5 readings the chart must have 8 vertices.
    QVERIFY(readings > 1);
    // A staircase: two vertices per reading after the first.
    QTRY_COMPARE_WITH_TIMEOUT(exposure->vertices().size(), 2 * (readings - 1), UiTimeout);
    QCOMPARE(exposure->strokeColor(), QColor(QStringLiteral("#f6861f")));

    QCOMPARE(m_driver->viewProperty(QStringLiteral("limitLabel"), "text").toString(),
             QStringLiteral("Percentage of Occupational exposure limit"));
    // An older recording is not read again while it is shown.
    QVERIFY(!m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());
    // Lets the event loop run for a moment before the picture is taken; no check depends on it.
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("field-recording"));
}

void FieldPaneTest::zoomAndAdvancedView()
{
    const int stored = showStoredFieldRecording();
    QVERIFY(stored > 0);
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QVERIFY(pane);
    QQuickItem* zoomIn = m_driver->viewItem(QStringLiteral("zoomInButton"));
    QQuickItem* zoomOut = m_driver->viewItem(QStringLiteral("zoomOutButton"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    QVERIFY(zoomIn && zoomOut && chartArea);

    // The loop below counts up from zoom 1, so that starting point is confirmed first. At 1 the
    // whole recording fits the view, hence no way to zoom out and no chevron to the right.
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QVERIFY(!ScreenDriver::isEnabled(zoomOut));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("chevronRight")));
    // Nine clicks, each adding exactly one step, lead from 2 to 10. The zoom-in button must then
    // be disabled, which makes 10 the upper limit.
    for (int zoom = 2; zoom <= 10; ++zoom) {
        QVERIFY(m_driver->click(zoomIn));
        QCOMPARE(pane->property("zoom").toDouble(), double(zoom));
    }
    QVERIFY(!ScreenDriver::isEnabled(zoomIn));
    QVERIFY(ScreenDriver::isEnabled(zoomOut));
    // The content grows with the zoom while the visible area keeps its size: an area 800 wide
    // would have content 8000 wide.
    QCOMPARE(chartArea->property("contentWidth").toDouble(), 10 * chartArea->width());
    // Both chevrons showing means that the view lies somewhere inside the recording, with more of
    // it hidden on either side.
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronLeft")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronRight")));

    // The right chevron moves the chart towards later times, the left one back.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("chevronRight")));
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() > chartArea->width(),
                             UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);
    m_driver->screenshot(QStringLiteral("field-zoomed"));
    // Reference for the left chevron, which has to bring contentX below this value.
    const double later = chartArea->property("contentX").toDouble();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("chevronLeft")));
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() < later, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);

    // The button's enabled state ends the loop instead of a fixed count, so the comparison after
    // it shows that zooming out stops at exactly 1.
    while (ScreenDriver::isEnabled(zoomOut))
        QVERIFY(m_driver->click(zoomOut));
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QCOMPARE(chartArea->property("contentWidth").toDouble(), chartArea->width());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("chevronRight")));

    // The advanced view shows E-field and H-field in place of the exposure.
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("legendEField")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("advancedButton")));
    QVERIFY(pane->property("showAdvancedData").toBool());
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("legendEField"), "text").toString(),
             QStringLiteral("E-Field"));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("legendHField"), "text").toString(),
             QStringLiteral("H-Field"));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendHField")));
    // The legends alone would not prove that there is data behind them, so both series must have
    // vertices too.
    QVERIFY(!series(QStringLiteral("eFieldSeries"))->vertices().isEmpty());
    QVERIFY(!series(QStringLiteral("hFieldSeries"))->vertices().isEmpty());
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("field-advanced"));
    // The same button switches back, which also leaves the exposure view in place for the slots
    // that follow.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("advancedButton")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendExposure")));
}

// Works through one finished recording in a single sequence of steps. Each zoom check counts on
// from the zoom the previous step left, so a step cannot be moved or dropped without adjusting the
// numbers after it.
void FieldPaneTest::analysesFieldRecording()
{
    const int stored = showStoredFieldRecording();
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    QVERIFY(entry && entry->isLoaded());
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    auto* chart = qobject_cast<LineGraph*>(m_driver->find(QStringLiteral("lineGraph"), pane));
    QVERIFY(pane && chartArea && chart);
    QCOMPARE(pane->property("zoom").toDouble(), 1.0);
    QQuickWindow* window = m_driver->window();

    using Format = FieldStatisticsFormat;
    // Taken once and used for both the statistics line and the PDF report, so the two are held to
    // the same figures.
    const FieldStatistics s = entry->statistics();
    // The expected text goes through the same formatting functions, so this checks that the right
    // figures reach the right places with the right spacing, not how a single number is formatted.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("statisticsLine"), "text").toString(),
             QStringLiteral("Peak %1 at %2    Mean %3    Highest 6-min average %4    "
                            "Above the limit %5    Duration %6")
                 .arg(Format::percent(s.peak.value), Format::clockTime(s.peak.time),
                      Format::percent(s.mean), Format::percent(s.maxSixMinAvg.value),
                      Format::duration(s.secondsAboveLimit), Format::duration(s.durationSeconds)));

    // The moment at a point of the visible chart (in its own coordinates), as the chart maps it.
    const double width = chartArea->width();
    // Linear mapping from a pixel to milliseconds, reading scroll position, content width and
    // range afresh on each call so that it follows every zoom and pan. With contentX 400, x 200,
    // contentWidth 1600 and a range of 60000 ms, the moment is 600 / 1600 * 60000 = 22500 ms after
    // the range's left end.
    auto momentAt = [&](double x) {
        const double contentX = chartArea->property("contentX").toDouble();
        const double contentWidth = chartArea->property("contentWidth").toDouble();
        const QRectF range = chart->range();
        return range.left() + (contentX + x) / contentWidth * range.width();
    };
    // Mouse events need whole pixels in window coordinates, so the point is rounded here. Half the
    // height keeps it well inside the chart.
    auto windowPoint = [&](double x) {
        return chartArea->mapToScene(QPointF(x, chartArea->height() / 2)).toPoint();
    };

    // The read-out follows the pointer: the reading in force there, in local time and percent.
    QQuickItem* box = m_driver->viewItem(QStringLiteral("readoutBox"));
    QVERIFY(box);
    const QList<FieldReading*> readings = entry->fieldReadings();
    // The second position shows that the read-out is updated as the pointer moves, and not just
    // filled in when it first appears.
    for (double fraction : {0.3, 0.7}) {
        const double x = fraction * width;
        QTest::mouseMove(window, windowPoint(x));
        QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
        const double t = momentAt(x);
        // The same search as in readoutFor, kept apart here so that a moment before the first
        // reading fails the check below instead of giving an empty text.
        int index = -1;
        while (index + 1 < readings.size() && readings[index + 1]->msecsSinceEpoch() <= t)
            ++index;
        QVERIFY(index >= 0);
        const QString expected = QStringLiteral("%1  Exposure %2")
                                     .arg(Format::clockTime(readings[index]->dateTime()),
                                          Format::percent(readings[index]->MaxField()));
        // The box can be visible before its text has caught up with the new position, so the
        // comparison is retried.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString(), expected,
            UiTimeout);
    }
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("field-readout"));
    // Off the chart (over the header) it disappears.
    QTest::mouseMove(window, pane->mapToScene(QPointF(pane->width() / 2, 5)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), UiTimeout);

    // The wheel zooms about the pointer: the moment under it stays under it.
    auto turnWheel = [&](double x, int delta) {
        const QPoint at = windowPoint(x);
        // The turn is given as an angle delta only, the pixel delta being null. In Qt's units 120
        // is one notch of a common mouse wheel.
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, which the event needs because it lives on the
        // stack.
        QCoreApplication::sendEvent(window, &wheel);
    };
    // Deliberately off the middle: a zoom about the centre of the view would shift the moment at
    // this point and be noticed.
    const double anchor = 0.25 * width;
    const double before = momentAt(anchor);
    turnWheel(anchor, 120);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 2.0, UiTimeout);
    // Zooming about a point right of the left edge has to scroll. In an area 800 wide the anchor
    // at 200 moves to 400 in the doubled content, so contentX becomes 200.
    QVERIFY(chartArea->property("contentX").toDouble() > 0);
    // The time covered by one content pixel at zoom 2, to allow for rounding: a range of 60000 ms
    // over 1600 pixels gives 37.5 ms. The value is kept for the later zooms, so at zoom 4 it
    // amounts to two pixels.
    const double tolerance =
        chart->range().width() / chartArea->property("contentWidth").toDouble();
    QVERIFY2(std::abs(momentAt(anchor) - before) <= tolerance,
             qPrintable(QStringLiteral("moved by %1 ms").arg(momentAt(anchor) - before)));
    // Two notches in one event must count as two steps, from 2 to 4.
    turnWheel(anchor, 240);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 4.0, UiTimeout);
    QVERIFY(std::abs(momentAt(anchor) - before) <= tolerance);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("chevronRight")));
    // The mouse was last moved over the header, so it is brought back to have the read-out in the
    // picture.
    QTest::mouseMove(window, windowPoint(anchor));
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
    QTest::qWait(200);
    m_driver->screenshot(QStringLiteral("field-wheel-zoomed"));

    // Dragging pans towards later times.
    const double panned = chartArea->property("contentX").toDouble();
    // Starts near the right edge to leave room for 12 steps of 20 pixels, 240 in all, towards the
    // left.
    QPoint at = windowPoint(0.8 * width);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    // The drag is made of many small moves about a frame apart, as a hand would make it, instead
    // of one jump.
    for (int step = 0; step < 12; ++step) {
        at.rx() -= 20;
        QTest::mouseMove(window, at, 16);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at, 16);
    // Of the 240 pixels dragged only more than 100 are asked for, since a drag may use up some
    // distance before the content begins to follow.
    QTRY_VERIFY_WITH_TIMEOUT(chartArea->property("contentX").toDouble() > panned + 100, UiTimeout);
    // The content may glide on after the release; the middle measured next is only a valid
    // reference once it rests.
    QTRY_VERIFY_WITH_TIMEOUT(!chartArea->property("moving").toBool(), UiTimeout);

    // The buttons keep the middle of the visible window where it is.
    const double middle = momentAt(width / 2);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomInButton")));
    QCOMPARE(pane->property("zoom").toDouble(), 5.0);
    QVERIFY(std::abs(momentAt(width / 2) - middle) <= tolerance);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomOutButton")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomOutButton")));
    QCOMPARE(pane->property("zoom").toDouble(), 3.0);
    // This can hold only while neither end of the recording stops the content. At zoom 3 half the
    // view is a sixth of the range, so the middle moment must be at least that far from both ends.
    QVERIFY(std::abs(momentAt(width / 2) - middle) <= tolerance);
    // Ten notches back from zoom 3 are far more than the two needed, so this also checks that the
    // zoom stops at 1 and the chart returns to its left end.
    turnWheel(width / 2, -1200);
    QTRY_COMPARE_WITH_TIMEOUT(pane->property("zoom").toDouble(), 1.0, UiTimeout);
    QCOMPARE(chartArea->property("contentX").toDouble(), 0.0);

    // "PDF": the pane's save request for a report, whose acceptance writes it. The dialog
    // suggests the name the command line writes; a name typed without an extension gets ".pdf".
    QObject* request = m_driver->find(QStringLiteral("reportSave"), pane);
    QVERIFY(request);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("savePdfButton")));
    QTRY_VERIFY_WITH_TIMEOUT(request->property("visible").toBool(), UiTimeout);
    QCOMPARE(request->property("title").toString(), QStringLiteral("Save PDF Report"));
    QCOMPARE(request->property("nameFilters").toStringList(),
             QStringList{QStringLiteral("PDF Files (*.pdf)")});
    QFileDialog* files = waitForFileDialog();
    QVERIFY(files);
    QCOMPARE(files->acceptMode(), QFileDialog::AcceptSave);
    // The name is built from local time: a recording started at 14:07:09 gets a name ending in
    // "-140709_report.pdf".
    const QString suggested =
        entry->dateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
        QStringLiteral("_report.pdf");
    QTRY_COMPARE_WITH_TIMEOUT(files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                              suggested, UiTimeout);
    // Closed without accepting, so nothing is written under the suggested name. The acceptance is
    // then called directly with a path inside the test's own folder.
    QVERIFY(QMetaObject::invokeMethod(request, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!request->property("visible").toBool(), UiTimeout);

    // The file expected on disk has the extension, while the URL handed to accept() below has
    // none.
    const QString path = m_folder.filePath(QStringLiteral("report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(
        request, "accept",
        Q_ARG(QUrl, QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("report"))))));
    // The notification marks the end of the saving, so the file is looked at only after it.
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    // The extension must be added to the name before writing, with no second file left under the
    // bare name.
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("report"))));
    QProcess text;
    // Needs pdftotext on the search path; if it cannot be started, waitForFinished() returns false
    // and the test fails there. The "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(LoadTimeout));
    // simplified() turns each run of spaces and line breaks into one space, so the figures below
    // can be searched for as single-spaced text however the report lays them out.
    const QString report = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    for (const QString& figure :
         {QStringLiteral("Field recording report"), QStringLiteral("Meter barcode ") + DemoBarcode,
          QStringLiteral("Firmware version ") + DemoFirmware.mid(1),
          QStringLiteral("Peak exposure %1 %2")
              .arg(Format::percent(s.peak.value), Format::localTime(s.peak.time)),
          QStringLiteral("Mean exposure (time-weighted) ") + Format::percent(s.mean)})
        QVERIFY2(report.contains(figure), qPrintable(QStringLiteral("lacks: ") + figure));

    // The folder "missing" is not created by this test, so the file cannot be opened for writing.
    // The window's function is called directly, without the dialog.
    const QString unwritable = m_folder.filePath(QStringLiteral("missing/report.pdf"));
    QVERIFY(QMetaObject::invokeMethod(window, "saveReportFile",
                                      Q_ARG(QVariant, QUrl::fromLocalFile(unwritable))));
    QVERIFY(waitForNotification(QStringLiteral("Failed to save file")));
    QVERIFY(!QFile::exists(unwritable));
}

void FieldPaneTest::newestRecordingGrowsWhileShown()
{
    QVERIFY(waitForIndex());
    // The newest recording has to be in row 0, which the other slots rely on when they skip that
    // row.
    QCOMPARE(findEntry(DataEntry::Field, 0), 0);
    auto* newest = qobject_cast<FieldDataEntry*>(entries().at(0));
    QVERIFY(selectRow(0));
    QTRY_VERIFY_WITH_TIMEOUT(newest->isLoaded(), LoadTimeout);
    GraphSeries* exposure = series(QStringLiteral("exposureSeries"));
    QTRY_VERIFY_WITH_TIMEOUT(!exposure->vertices().isEmpty(), UiTimeout);
    QVERIFY(m_driver->viewProperty(QStringLiteral("liveReloadTimer"), "running").toBool());

    // The virtual meter adds a reading every second; the pane reads the recording every second.
    const int before = exposure->vertices().size();
    // Growth is asked for twice: one increase could be the tail of the first load, a second one
    // shows that the reading goes on.
    QTRY_VERIFY_WITH_TIMEOUT(exposure->vertices().size() > before, UiTimeout);
    const int after = exposure->vertices().size();
    QTRY_VERIFY_WITH_TIMEOUT(exposure->vertices().size() > after, UiTimeout);
    // Both sides are read one after the other without running the event loop in between, so the
    // comparison needs no retry.
    QCOMPARE(exposure->vertices().size(), 2 * (newest->fieldReadings().size() - 1));
    m_driver->screenshot(QStringLiteral("field-newest"));

    // The pointer rests near the chart's right end while the recording grows: the chart's range
    // widens under it, and the read-out names the reading in force at the new moment.
    QQuickItem* pane = m_driver->viewItem(QStringLiteral("fieldPane"));
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    auto* chart = qobject_cast<LineGraph*>(m_driver->find(QStringLiteral("lineGraph"), pane));
    QQuickItem* box = m_driver->viewItem(QStringLiteral("readoutBox"));
    QVERIFY(chartArea && chart && box);
    // A fixed pixel near the right end, where the moment shifts most as the range widens.
    const double x = 0.95 * chartArea->width();
    // Computed anew on each call because the range changes under a resting pointer: at 95% of the
    // width, a range of 100 s gives 95 s, and one of 110 s gives 104.5 s.
    auto momentUnderThePointer = [&] {
        const QRectF range = chart->range();
        return range.left() + (chartArea->property("contentX").toDouble() + x) /
                                  chartArea->property("contentWidth").toDouble() * range.width();
    };
    auto shown = [this] {
        return m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString();
    };
    QTest::mouseMove(m_driver->window(),
                     chartArea->mapToScene(QPointF(x, chartArea->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
    // The macro evaluates both sides again on each retry, so the expected text moves along with
    // the growing range.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), readoutFor(newest, momentUnderThePointer()), UiTimeout);
    const QString first = shown();
    const int readings = newest->fieldReadings().size();
    // Two more readings, a second apart, move the moment at 95% of the width by about 1.9 s. That
    // is more than one reading interval, so another reading must be in force and the text has to
    // change.
    QTRY_VERIFY_WITH_TIMEOUT(newest->fieldReadings().size() >= readings + 2, UiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(shown(), readoutFor(newest, momentUnderThePointer()), UiTimeout);
    QVERIFY2(shown() != first, qPrintable(first));
    m_driver->screenshot(QStringLiteral("field-newest-readout"));
}

void FieldPaneTest::copiesFieldData_data()
{
    // The column names have to match the QFETCH names in copiesFieldData: the object name of the
    // button, the kind passed to referenceText and the expected first line.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("heading");
    QTest::newRow("CSV") << "copyCsvButton"
                         << "csv"
                         << "# Timestamp,Exposure [Occ %],EField [Occ %],HField [Occ %],"
                            "Alarm State,6min Avg";
    QTest::newRow("TSV") << "copyTsvButton"
                         << "tsv"
                         << "# Timestamp\tExposure [Occ %]\tEField [Occ %]\tHField [Occ %]\t"
                            "Alarm State\t6min Avg";
}

void FieldPaneTest::copiesFieldData()
{
    QFETCH(QString, button);
    QFETCH(QString, kind);
    QFETCH(QString, heading);
    // Each data row runs the whole slot again, so the recording is brought up anew for CSV and for
    // TSV.
    const int stored = showStoredFieldRecording();
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    QVERIFY(selectRow(stored));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    QVERIFY(entry->isLoaded());

    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied first, so that text left by the previous data row cannot pass for this row's copy.
    clipboard->clear();
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(m_driver->clickViewItem(button));
    QTRY_VERIFY_WITH_TIMEOUT(!clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Copied to clipboard")));

    // The heading and the line count are checked before the whole text, as they give a more
    // telling failure. For 3 readings 7 line breaks are expected, one after the heading and two
    // per reading, so the last line ends with one as well.
    const QString copied = clipboard->text();
    QCOMPARE(copied.section(QLatin1Char('\n'), 0, 0), heading);
    // With back-fill every reading gives two lines.
    QCOMPARE(copied.count(QLatin1Char('\n')), 1 + 2 * entry->fieldReadings().size());
    QCOMPARE(copied, referenceText(kind, entry));
}

void FieldPaneTest::fieldPaneShowsLoadingPercent()
{
    QVERIFY(waitForIndex());
    // The largest finished field recording, as the catalogue bounds them.
    int largest = -1;
    const QList<QObject*> list = entries();
    // Starts at 1 to leave out the newest recording, which is still being written.
    for (int i = 1; i < list.size(); ++i) {
        const auto* entry = qobject_cast<DataEntry*>(list.at(i));
        // Recordings loaded by earlier slots are passed over, since they have no loading left to
        // show. The test for largest < 0 comes first and keeps list.at() from being called with
        // -1; on equal sizes the earlier row stays.
        if (entry->type() == DataEntry::Field && !entry->isLoaded() &&
            (largest < 0 ||
             entry->expectedBytes() > qobject_cast<DataEntry*>(list.at(largest))->expectedBytes()))
            largest = i;
    }
    QVERIFY2(largest > 0, "no field recording left to load");
    auto* entry = qobject_cast<DataEntry*>(list.at(largest));
    QVERIFY(selectRow(largest));
    const QRegularExpression text(QStringLiteral("^Loading (\\d+) %$"));
    int shown = -1;
    // The lambda is called on the spot, and again on each retry. Only 1 to 99 counts, because 0 or
    // 100 would not show that the figure moves while data arrives; a text that does not match
    // gives -1 and the polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (!m_driver->isViewItemVisible(QStringLiteral("loadingPercent")))
                return false;
            const auto match = text.match(
                m_driver->viewProperty(QStringLiteral("loadingPercent"), "text").toString());
            shown = match.hasMatch() ? match.captured(1).toInt() : -1;
            return shown > 0 && shown < 100;
        }(),
        LoadTimeout);
    m_driver->screenshot(QStringLiteral("field-loading"));
    // The largest recording was chosen, so it is given four times the usual time to load.
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), 4 * LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("loadingPercent")),
                             UiTimeout);
    QCOMPARE(entry->loadProgress(), 100);
}

int main(int argc, char** argv)
{
    // The test object needs the driver in its constructor, so run() is handed a function that
    // makes it instead of a finished object.
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new FieldPaneTest(driver); });
}

#include "tst_fieldpane.moc"

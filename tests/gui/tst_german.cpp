// SPDX-License-Identifier: GPL-3.0-or-later
// The window for a user whose locale is German (the run's LC_ALL): its texts, its dates and its
// numbers are German, while the data copied out of it reads as in every other locale.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "BulkFileExporter.h"
#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

// A percentage as a German reader writes it: "76,0 %".
QString germanPercent(double value)
{
    // QString::number ignores the locale and writes a point, so the swap to a comma is done by
    // hand: 76.04 becomes "76.0", then "76,0 %". The expected text thus does not come from the
    // formatting under test.
    return QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" %");
}

} // namespace

// Qt Test calls the private slots in the order they are declared, so their order here is part of
// the test. A failing QVERIFY or QCOMPARE leaves its slot at once, and the next slot still runs.
// As the class has Q_OBJECT and lives in a .cpp file, its moc output is included at the end of the
// file.
class GermanTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void indexAndFieldPaneInGerman();
    void copiedDataStaysTheSame();
    void pdfReportInGerman();
    void diagnosticsAndEraseViewsInGerman();
    void audioPaneInGerman();
    // Last: after an export the stack holds the data view twice, which keeps Diagnostics away.
    void exportInGermanSavesTheSameFiles();
    // Must stay the final slot, since the others work on the open window.
    void closeEndsProgram() { closeWindow(); }
};

void GermanTest::indexAndFieldPaneInGerman()
{
    // A run started without the German locale fails here, with a clear cause, and not at the first
    // label that differs.
    QCOMPARE(QLocale::system().language(), QLocale::German);
    QVERIFY(waitForIndex());
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Verbunden"));
    // Several parts of the window have an item named "title", so the pane is found first and the
    // title is then looked up inside it.
    QQuickItem* nothing = m_driver->viewItem(QStringLiteral("nothingPane"));
    QVERIFY(nothing);
    QCOMPARE(m_driver->find(QStringLiteral("title"), nothing)->property("text").toString(),
             QStringLiteral("Nichts ausgewählt"));
    // The newest day heads the index, written the German way.
    const auto* newest = qobject_cast<DataEntry*>(entries().first());
    // The cast gives null for an entry of another class, and the && keeps dateTime() from being
    // called on it. An invalid date would turn the expected text below into an empty string.
    QVERIFY(newest && newest->dateTime().isValid());
    // The pattern is spelled out and not asked of QLocale, so the expectation stands on its own: 3
    // February 2024 must read "03.02.2024". The day is that of local time, which near midnight can
    // differ from the stored one.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("sectionHeader"), "text").toString(),
             newest->dateTime().toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("index"));

    const int stored = showStoredFieldRecording();
    // Row 0 is refused as well as a negative result, and only then is the number used as an index
    // into entries().
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    QVERIFY(entry);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("limitLabel"), "text").toString(),
             QStringLiteral("Prozent des Grenzwerts für beruflich Exponierte"));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("legendExposure"), "text").toString(),
             QStringLiteral("Exposition"));
    // The statistics in German words, with decimal commas.
    const FieldStatistics s = entry->statistics();
    // Without readings there would be no peak and no mean to look for. The expected figures come
    // from the entry itself, so the checks below cover the wording and the number format, not the
    // arithmetic.
    QVERIFY(s.hasReadings());
    const QString line =
        m_driver->viewProperty(QStringLiteral("statisticsLine"), "text").toString();
    // Only the start of the line is compared, up to the word before the peak's time: a peak of
    // 76.0 gives "Spitze 76,0 % um ". On failure the whole line is printed.
    QVERIFY2(line.startsWith(QStringLiteral("Spitze %1 um ").arg(germanPercent(s.peak.value))),
             qPrintable(line));
    // The four spaces on either side belong to the check: the mean must stand as a part of its own
    // between two others.
    QVERIFY2(line.contains(QStringLiteral("    Mittel %1    ").arg(germanPercent(s.mean))),
             qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("    Dauer ")), qPrintable(line));
    // The pointer over the chart reads out the reading there, in German.
    QQuickItem* chartArea = m_driver->viewItem(QStringLiteral("chartArea"));
    // The box is looked up before the pointer moves, while it may still be hidden, and is then
    // watched until it shows.
    QQuickItem* box = m_driver->viewItem(QStringLiteral("readoutBox"));
    QVERIFY(chartArea && box);
    // mouseMove takes a position in the window, so the middle of the chart is mapped from the
    // chart's own coordinates to the scene first.
    QTest::mouseMove(
        m_driver->window(),
        chartArea->mapToScene(QPointF(chartArea->width() / 2, chartArea->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), UiTimeout);
    const QString readout =
        m_driver->viewProperty(QStringLiteral("readoutText"), "text").toString();
    // The reading under the pointer depends on the recording, so only the form is checked.
    // "14:05:09  Exposition 5,3 %" passes, while "5.3 %" or any further text fails through the
    // anchors.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  Exposition \\d+,\\d %$"))
                 .match(readout)
                 .hasMatch(),
             qPrintable(readout));
    QTest::qWait(300);
    m_driver->screenshot(QStringLiteral("field-pane"));
}

void GermanTest::copiedDataStaysTheSame()
{
    const int stored = showStoredFieldRecording();
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    QVERIFY(entry);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Text left by an earlier copy would satisfy the wait for a non-empty clipboard below, so the
    // clipboard has to be seen empty before the click.
    clipboard->clear();
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("copyCsvButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!clipboard->text().isEmpty(), UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("In die Zwischenablage kopiert")));

    // The English heading, and six fields a line: no decimal comma split a number, and the
    // fractions keep their points.
    const QStringList lines = clipboard->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // SkipEmptyParts has dropped the empty piece after the final line end, so this asks for the
    // heading and at least two lines of data.
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.first(), QStringLiteral("# Timestamp,Exposure [Occ %],EField [Occ %],"
                                           "HField [Occ %],Alarm State,6min Avg"));
    int fractions = 0;
    for (const QString& line : lines.mid(1)) {
        // Six fields have five commas between them. A value written as "12,5" would add a sixth
        // and fail the line.
        QVERIFY2(line.count(QLatin1Char(',')) == 5, qPrintable(line));
        // section(',', 1) leaves out the timestamp, so a point in it cannot count as a fraction. A
        // line adds at most 1, however many points it has.
        fractions += line.section(QLatin1Char(','), 1).contains(QLatin1Char('.')) ? 1 : 0;
    }
    // Data made of whole numbers alone would pass the comma count without showing how fractions
    // are written, so at least one line must hold a point.
    QVERIFY(fractions > 0);
}

void GermanTest::pdfReportInGerman()
{
    const int stored = showStoredFieldRecording();
    QVERIFY(stored > 0);
    auto* entry = qobject_cast<FieldDataEntry*>(entries().at(stored));
    const FieldStatistics s = entry->statistics();
    // Searched from the current view, since the dialog belongs to the field pane's view and not to
    // the window's frame.
    QObject* dialog = m_driver->find(QStringLiteral("reportSave"), m_driver->currentView());
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("savePdfButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("PDF-Bericht speichern"));
    // The dialog is opened for its title alone and closed without a choice. The report is then
    // requested through savedReportText with a path of its own.
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    const QString path = m_folder.filePath(QStringLiteral("bericht.pdf"));
    const QString report = savedReportText(path, QStringLiteral("In Datei gespeichert"));
    // The peak looked for below is formatted by FieldStatisticsFormat and not by germanPercent,
    // because the report does not follow the number format of the statistics line.
    QVERIFY(!report.isEmpty());
    // German words; the figures keep the report's fixed formats.
    for (const QString& figure : {QStringLiteral("Bericht zur Feldaufzeichnung"),
                                  QStringLiteral("Barcode des Messgeräts ") + DemoBarcode,
                                  QStringLiteral("Stufe 0 (unter 50 %)"),
                                  QStringLiteral("Höchste Exposition %1 %2")
                                      .arg(FieldStatisticsFormat::percent(s.peak.value),
                                           FieldStatisticsFormat::localTime(s.peak.time))})
        QVERIFY2(report.contains(figure), qPrintable(QStringLiteral("lacks: ") + figure));
}

// Goes from the data view to Diagnostics and back, then to the erase confirmation and back. Each
// return is awaited before the next click, because the header's buttons are used from the data
// view.
void GermanTest::diagnosticsAndEraseViewsInGerman()
{
    QVERIFY(waitForIndex());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("title"), "text").toString(),
             QStringLiteral("Gerätediagnose"));
    // The battery's voltage once the meter answered, with a decimal comma.
    QTRY_VERIFY_WITH_TIMEOUT(
        QRegularExpression(QStringLiteral("^\\d+,\\d\\dV$"))
            .match(m_driver->viewProperty(QStringLiteral("batteryValue"), "text").toString())
            .hasMatch(),
        UiTimeout);
    m_driver->screenshot(QStringLiteral("diagnostics"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("clearButton")));
    QVERIFY(waitForView(QStringLiteral("clearDeviceView"), UiTimeout));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("title"), "text").toString(),
             QStringLiteral("Messgerät löschen"));
    m_driver->screenshot(QStringLiteral("erase-confirmation"));
    // Leaves by Cancel, so the erase is never confirmed and the slots after this one still find
    // their recordings.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("cancelButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
}

void GermanTest::audioPaneInGerman()
{
    QVERIFY(waitForIndex());
    const int row = findEntry(DataEntry::Audio, 0);
    // Row 0 is a valid result here, unlike in the field recording tests, which ask for a row above
    // 0.
    QVERIFY(row >= 0);
    auto* entry = qobject_cast<DataEntry*>(entries().at(row));
    QVERIFY(selectRow(row));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), LoadTimeout);
    // The run has no sound server: the pane says so.
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("noAudioPanel")),
                             UiTimeout);
    QQuickItem* panel = m_driver->viewItem(QStringLiteral("noAudioPanel"));
    QCOMPARE(m_driver->find(QStringLiteral("title"), panel)->property("text").toString(),
             QStringLiteral("Kein Audiogerät"));
    m_driver->screenshot(QStringLiteral("audio-no-device"));
}

void GermanTest::exportInGermanSavesTheSameFiles()
{
    QVERIFY(waitForIndex());
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(),
             QStringLiteral("Alle Aufzeichnungen exportieren"));
    // Closing the dialog without accepting it starts no export; the one below is started by
    // calling the flow directly with a known folder.
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    const QDir folder(m_folder.filePath(QStringLiteral("export")));
    // mkpath also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(folder.path()));
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    // What the Saving Files view says of each recording as the export reaches it.
    QStringList details;
    // Connected before the export starts, so that the first recordings are not missed. The handler
    // collects into the local list by reference.
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progressChanged, this, [&] {
            // Progress can be reported while another view is on top, and viewProperty would then
            // look for the text in the wrong one.
            if (m_driver->currentViewName() != QLatin1String("savingFilesView"))
                return;
            const QString text =
                m_driver->viewProperty(QStringLiteral("recordingDetails"), "text").toString();
            // Progress can be signalled repeatedly for one recording; each text is kept once.
            if (!text.isEmpty() && !details.contains(text))
                details << text;
        });
    // The spy has to exist before the export is started, or a quick finish would go unseen.
    QSignalSpy saved(exporter, &BulkFileExporter::dataSaved);
    // Queued, so the call returns at once and the export begins from the event loop, which the
    // wait below keeps running.
    QVERIFY(QMetaObject::invokeMethod(flow(), "exportToFolder", Qt::QueuedConnection,
                                      Q_ARG(QUrl, QUrl::fromLocalFile(folder.path()))));
    QTRY_VERIFY_WITH_TIMEOUT(saved.size() == 1, ExportTimeout);
    // The list is complete once dataSaved has come, so collecting ends before it is examined.
    disconnect(watch);
    QVERIFY(waitForNotification(QStringLiteral("Im Ordner gespeichert")));
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!details.isEmpty());
    // Accepts, for example, "Sprachnotiz vom 03.02.2024 14:05:09", with either of the two kinds of
    // recording.
    const QRegularExpression german(QStringLiteral(
        "^(Feldaufzeichnung|Sprachnotiz) vom \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    for (const QString& text : details)
        QVERIFY2(german.match(text).hasMatch(), qPrintable(text));

    // The files are named and written as in every locale.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    // Date and time are plain digits here, without the German points: 20240203-140509_data.csv or
    // 20240203-140509_audio.wav.
    const QRegularExpression name(QStringLiteral("^\\d{8}-\\d{6}_(data\\.(csv|tsv)|audio\\.wav)$"));
    for (const QString& file : files) {
        QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
        if (!file.endsWith(QLatin1String(".csv")))
            continue;
        QFile csv(folder.filePath(file));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The comparison ends at the bracket, so the heading's language and its comma are checked
        // but not the unit that follows.
        QVERIFY2(csv.readLine().startsWith("# Timestamp,Exposure ["), qPrintable(file));
    }
}

// run() is given a function that makes the test, because the test object needs the driver when it
// is constructed.
int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv, [](ScreenDriver* driver) { return new GermanTest(driver); });
}

#include "tst_german.moc"

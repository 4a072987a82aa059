// SPDX-License-Identifier: GPL-3.0-or-later
// The archive view: opened without a meter, its recordings shown in the meter's own panes, the
// meter plugged in and pulled while it is open; annotations and a meter's name written in place
// and found again after the program has started anew; the survey report of chosen recordings.
//
// The run works on the archive that KORVANE_ARCHIVE names, which korvane-cli filled from the
// demo meter before; the meter's cable is the plug file (KORVANE_SIMULATOR's plug-file=PATH).

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "Archive.h"
#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "FieldStatisticsFormat.h"
#include "GraphSeries.h"
#include "ModelRows.h"
#include "PostgresServer.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Works the archive view with clicks and keys and compares what it shows with what the Archive
// library reads from the same storage. archived() and ofKind() supply the expected recordings;
// openArchive(), selectRecording() and typeInto() are the steps from which the test functions are
// built. The window, the archive and the plug file outlive a single test function, so what one
// leaves behind is what the next one meets. annotatesInPlace() stores the constants below and
// findsAnnotationsAfterRestart() looks for them in a later program, so both depend on the same
// values.
const QString Site = QStringLiteral("Substation 4");
const QString Operator = QStringLiteral("Ana Ruiz");
const QString Note = QStringLiteral("near the mast");
const QString MeterName = QStringLiteral("Blue kit");
const QString Calibrated = QStringLiteral("2026-06-30");

// The archive of the run, as the library lists it: newest first.
QVector<ArchivedRecording> archived()
{
    // A new Archive is opened at each call, so the result holds what the window or another process
    // has written up to then. It is a snapshot and does not follow later changes.
    Archive archive;
    ArchiveLocation location;
    QString error;
    // An archive that cannot be opened looks the same as one without recordings. On an empty
    // result first(), last() and at() must not be called.
    if (!ArchiveLocation::resolve(QString(), &location, &error) || !archive.open(location))
        return {};
    return archive.list();
}

// The recordings of one kind, newest first.
QVector<ArchivedRecording> ofKind(DataEntry::EntryType kind)
{
    // Appending in listing order keeps the newest first, so first() is the newest recording of the
    // kind and last() the oldest.
    QVector<ArchivedRecording> found;
    for (const ArchivedRecording& recording : archived())
        if (recording.kind == kind)
            found.append(recording);
    return found;
}

// Runs korvane-cli with the archive and the meter it is given; false (and why) when it failed.
bool runCli(const QStringList& arguments, const QString& archive, const QString& simulator)
{
    QProcess process;
    // The child starts from the test's own environment, which keeps paths and settings; the two
    // inserts then override the archive and the meter for it alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_ARCHIVE"), archive);
    environment.insert(QStringLiteral("KORVANE_SIMULATOR"), simulator);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVANE_TEST_CLI), arguments);
    // This blocks without handling the window's events, for up to a minute. What the command
    // changed can therefore show in the window only in a wait that follows the call.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("korvane-cli %s: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Returns what a program writes to standard output. A program that does not start, runs for more
// than 30 seconds or ends with a code other than 0 gives an empty string, which a caller cannot
// tell from a program that wrote nothing.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// QtTest runs the private slots in the order of their declaration, all of them or those named on
// the command line. They share one window, so a search text, a selection or ticked boxes can carry
// over from one to the next. closeEndsProgram() has to stay last, because it ends the session and
// the window that the others work with.
class ArchiveViewTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void opensWithoutMeter();
    void staysWhenMeterComesAndGoes();
    void annotatesInPlace();
    void findsAnnotationsAfterRestart();
    void worksFromTheKeyboard();
    void surveyReportOfChosenRecordings();
    void playsVoiceNote();
    void bigSurveyAsksFirstAndRunsInTheHeader();
    // QtTest calls this before the function of the same name without _data, which then runs once
    // for each row made here.
    void showsWhatAnotherProgramArchives_data();
    void showsWhatAnotherProgramArchives();
    void closeEndsProgram() { closeWindow(); }

private:
    QObject* browser() const { return m_driver->find(QStringLiteral("archiveBrowser")); }
    // What the boxes have ticked: count covers all of it, fieldCount the field recordings among
    // it. It is separate from selection(), the one recording that the panes show.
    QObject* choice() const { return browser()->property("choice").value<QObject*>(); }
    QObject* selection() const { return browser()->property("selection").value<QObject*>(); }
    // The archive view's rows, one map a row.
    QVariantList shownRows() const
    {
        // Headings and recordings come in one flat list, told apart by the key kind, so the number
        // of rows is larger than the number of recordings.
        return modelRows(
            qobject_cast<QAbstractItemModel*>(browser()->property("rows").value<QObject*>()));
    }
    void setPlugged(bool plugged);
    // From wherever the window stands, the archive view on top.
    bool openArchive();
    bool selectRecording(const QString& id);
    // Clicks the field and types the text over what it holds, then Return.
    bool typeInto(const QString& field, const QString& text);

    // Null until the postgresql row of showsWhatAnotherProgramArchives() makes it. It is a member
    // because the window goes on using the server's archive after that function returns; the
    // server ends with the test object.
    std::unique_ptr<PostgresServer> m_server;
};

// Changes the cable and returns at once. The session notices later, so a caller has to wait for
// the device's properties or for a view before it checks anything.
void ArchiveViewTest::setPlugged(bool plugged)
{
    const QString plug = simulatorPath(QStringLiteral("plug-file"));
    QVERIFY2(!plug.isEmpty(), "KORVANE_SIMULATOR names no plug-file=PATH");
    if (plugged) {
        QFile file(plug);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // A file that is already gone counts as unplugged, so the call can be repeated.
        QVERIFY(QFile::remove(plug) || !QFile::exists(plug));
    }
}

bool ArchiveViewTest::openArchive()
{
    // A view already on top is kept with its search text and selection; the callers do not get a
    // fresh one.
    if (m_driver->currentViewName() == QLatin1String("archiveView"))
        return true;
    // The archive opens from Not Connected or from the index's header; while the meter's index
    // is still being read, neither is there yet.
    if (!QTest::qWaitFor(
            [this] {
                return m_driver->currentViewName() == QLatin1String("notConnectedView") ||
                       m_driver->currentViewName() == QLatin1String("dataView");
            },
            UiTimeout))
        return false;
    // The two buttons live in different places: openArchiveButton belongs to the view,
    // archiveButton to the window's header. Hence the two kinds of click.
    if (m_driver->currentViewName() == QLatin1String("notConnectedView")) {
        if (!m_driver->clickViewItem(QStringLiteral("openArchiveButton")))
            return false;
    } else if (!m_driver->clickWindowItem(QStringLiteral("archiveButton"))) {
        return false;
    }
    // Waits for the stack to rest too, so the caller can click in the view straight away.
    return waitForView(QStringLiteral("archiveView"), UiTimeout);
}

bool ArchiveViewTest::selectRecording(const QString& id)
{
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    if (!list)
        return false;
    // The position is looked up by id because headings shift it: with a meter row and a day row in
    // front, the newest recording stands at index 2.
    const QVariantList rows = shownRows();
    int index = -1;
    for (int i = 0; i < rows.size() && index < 0; ++i)
        if (rows.at(i).toMap().value(QStringLiteral("id")).toString() == id)
            index = i;
    // A recording that the current search hides has no row and ends here.
    if (index < 0)
        return false;
    // Contain leaves the list where it is when the row already shows whole. The row must be
    // scrolled to and laid out before its item can be found, as the list need not hold items for
    // rows out of sight.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem* row = m_driver->item(QStringLiteral("archiveRow_") + id, list);
    // The row's middle is its time; the box on its left chooses it instead.
    return row && m_driver->click(m_driver->item(QStringLiteral("selectArea"), row)) &&
           QTest::qWaitFor([this, id] { return selection()->property("id") == id; }, UiTimeout);
}

bool ArchiveViewTest::typeInto(const QString& field, const QString& text)
{
    QQuickItem* box = m_driver->viewItem(field);
    // The keys below are sent to the window, not to the box. Without the active focus in the box
    // they would go to whatever holds the keyboard.
    if (!box || !m_driver->click(box) ||
        !QTest::qWaitFor([box] { return box->hasActiveFocus(); }, UiTimeout))
        return false;
    // Select all and Backspace empty the field, so the new text replaces the old instead of being
    // added to it. An empty text therefore clears the field, which is how the tests take a search
    // away.
    QTest::keyClick(m_driver->window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_driver->window(), Qt::Key_Backspace);
    // toLatin1() gives 0 for a character outside Latin-1, so the texts typed through here have to
    // keep to that set.
    for (const QChar c : text)
        QTest::keyClick(m_driver->window(), c.toLatin1());
    // True means that the keys were sent, not that the edit has taken effect; the callers wait for
    // the result they expect.
    QTest::keyClick(m_driver->window(), Qt::Key_Return);
    return true;
}

void ArchiveViewTest::opensWithoutMeter()
{
    setPlugged(false);
    // run() created the plug file, so a session may be starting or running at this point. Its end
    // is awaited before the view is.
    QTRY_VERIFY_WITH_TIMEOUT(!device()->property("connected").toBool(), ConnectTimeout);
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), ConnectTimeout));
    // Unplugged for good: a session that was starting has ended.
    QTest::qWait(1000);
    QVERIFY(!device()->property("connected").toBool());
    const QVector<ArchivedRecording> all = archived();
    QVERIFY2(all.size() >= 4, "the run's archive holds too few recordings");

    QVERIFY(openArchive());
    QCOMPARE(browser()->property("recordingCount").toInt(), all.size());
    QCOMPARE(m_driver->viewProperty(QStringLiteral("archiveCount"), "text").toString(),
             QStringLiteral("%1 recordings").arg(all.size()));
    // One group for the demo meter, its days newest first, every recording under one of them.
    const QVariantList rows = shownRows();
    QCOMPARE(rows.first().toMap().value(QStringLiteral("kind")).toString(),
             QStringLiteral("meter"));
    QStringList ids;
    QStringList days;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        if (map.value(QStringLiteral("kind")) == QLatin1String("recording"))
            ids << map.value(QStringLiteral("id")).toString();
        else if (map.value(QStringLiteral("kind")) == QLatin1String("day"))
            days << map.value(QStringLiteral("day")).toString();
    }
    QStringList expected;
    for (const ArchivedRecording& recording : all)
        expected << recording.id;
    // Comparing the whole list of ids shows that the grouping by meter and day neither drops,
    // doubles nor reorders a recording.
    QCOMPARE(ids, expected);
    QStringList sortedDays = days;
    // Sorting the texts downwards gives the newest day first as long as a day is written with the
    // year in front, as 2026-06-30 before 2026-06-29.
    std::sort(sortedDays.begin(), sortedDays.end(), std::greater<QString>());
    QCOMPARE(days, sortedDays);
    QVERIFY(days.size() > 1);
    // This pane stands in for a recording, so the check needs a view in which none has been
    // selected yet.
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("archiveNothingPane")));

    // A field recording: the meter's field pane, its chart, statistics, zoom and copies.
    const QVector<ArchivedRecording> fields = ofKind(DataEntry::Field);
    // The largest recording is the likeliest to hold the more than 10 readings and vertices asked
    // for below. The archive has to hold a field recording, since for an empty list the iterator
    // would point at nothing.
    const auto largest = std::max_element(
        fields.begin(), fields.end(),
        [](const ArchivedRecording& a, const ArchivedRecording& b) { return a.bytes < b.bytes; });
    QVERIFY(selectRecording(largest->id));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")), UiTimeout);
    auto* entry = qobject_cast<FieldDataEntry*>(selection()->property("entry").value<QObject*>());
    // Loading is checked without a wait once the pane shows, unlike in showStoredFieldRecording(),
    // where the recording comes from the meter.
    QVERIFY(entry && entry->isLoaded());
    QVERIFY(entry->fieldReadings().size() > 10);
    QCOMPARE(entry->dateTime(), largest->start);
    QVERIFY(series(QStringLiteral("exposureSeries"))->vertices().size() > 10);
    QVERIFY(!m_driver->viewProperty(QStringLiteral("statisticsLine"), "text").toString().isEmpty());
    // The expected text is chosen by the flag stored with the recording, so the check holds
    // whichever limit the largest one was made for.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("limitLabel"), "text").toString(),
             largest->isPublic ? QStringLiteral("Percentage of Public exposure limit")
                               : QStringLiteral("Percentage of Occupational exposure limit"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("zoomInButton")));
    // The exact value needs a pane that nobody has zoomed before this click.
    QCOMPARE(m_driver->viewItem(QStringLiteral("fieldPane"))->property("zoom").toDouble(), 2.0);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("advancedButton")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("legendEField")));
    QVERIFY(ScreenDriver::isEnabled(m_driver->viewItem(QStringLiteral("savePdfButton"))));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("copyCsvButton")));
    QVERIFY(waitForNotification(QStringLiteral("Copied to clipboard")));
    m_driver->screenshot(QStringLiteral("archive-field"));

    // Its report, with the archive's details of the recording, headed as every report is.
    QSettings().setValue(QStringLiteral("report/organisation"),
                         QStringLiteral("Acme Field Services"));
    // The search is given the field pane to look in, so that the dialog found is the one that this
    // pane's button opens.
    QObject* dialog = m_driver->find(QStringLiteral("reportSave"),
                                     m_driver->viewItem(QStringLiteral("fieldPane")));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("savePdfButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save PDF Report"));
    // The button has shown that it opens the dialog; from here the acceptance is called directly
    // with a path. That keeps the test independent of the widgets in the dialog.
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    const QString reportPath = m_folder.filePath(QStringLiteral("archived.pdf"));
    QVERIFY(
        QMetaObject::invokeMethod(dialog, "accept", Q_ARG(QUrl, QUrl::fromLocalFile(reportPath))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    const QString report = runTool(QStringLiteral("pdftotext"), {reportPath, QStringLiteral("-")});
    QVERIFY2(report.contains(DemoBarcode), qPrintable(report));
    // The line break inside the expected text fixes the order: the organisation comes first, the
    // report's title right after it.
    QVERIFY2(report.startsWith(QLatin1String("Acme Field Services\nField recording report")),
             qPrintable(report.left(200)));

    // A voice note: the audio pane, its WAV.
    const ArchivedRecording note = ofKind(DataEntry::Audio).first();
    QVERIFY(selectRecording(note.id));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("audioPane")), UiTimeout);
    // The panes take turns, so the field pane from the step before has to be gone when the audio
    // pane shows.
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("saveWavButton")));
    auto* audio = qobject_cast<AudioDataEntry*>(selection()->property("entry").value<QObject*>());
    QVERIFY(audio && audio->isLoaded());
    // The variable now changes over to the audio pane's dialog; the report's dialog is not used
    // again.
    dialog =
        m_driver->find(QStringLiteral("wavSave"), m_driver->viewItem(QStringLiteral("audioPane")));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("saveWavButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save Audio File"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    const QString wavPath = m_folder.filePath(QStringLiteral("archived.wav"));
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept", Q_ARG(QUrl, QUrl::fromLocalFile(wavPath))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));
    QFile wav(wavPath);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with the entry's own data, so a difference in the header
    // or the length fails as well.
    QCOMPARE(wav.readAll(), audio->wavData());
    m_driver->screenshot(QStringLiteral("archive-audio"));

    // The search narrows the listing; nothing matches a text no recording carries. (The
    // notification banner covers the search field while it shows.)
    QTRY_VERIFY_WITH_TIMEOUT(!notification()->property("showing").toBool(), UiTimeout);
    QVERIFY(typeInto(QStringLiteral("archiveSearch"), QStringLiteral("no such site anywhere")));
    // An empty listing includes the headings: a meter or a day without a match leaves no row
    // behind.
    QTRY_VERIFY_WITH_TIMEOUT(shownRows().isEmpty(), UiTimeout);
    QVERIFY(typeInto(QStringLiteral("archiveSearch"), DemoBarcode));
    // The count must be that of the full listing, headings included, because the recordings all
    // belong to the demo meter.
    QTRY_COMPARE_WITH_TIMEOUT(shownRows().size(), rows.size(), UiTimeout);
    // Takes the search away, since the view stays open for the next function and a hidden
    // recording could not be selected.
    QVERIFY(typeInto(QStringLiteral("archiveSearch"), QString()));
}

void ArchiveViewTest::staysWhenMeterComesAndGoes()
{
    QVERIFY(openArchive());
    const QString shown = ofKind(DataEntry::Field).first().id;
    QVERIFY(selectRecording(shown));

    // Plugged in: the meter's index is read beneath, the archive stays with its selection.
    setPlugged(true);
    // connected would come too early here; the check is about what happens once the index has been
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(device()->property("hasAllHeaders").toBool(), ConnectTimeout);
    // That nothing changes has no signal to wait for. Half a second of handled events gives an
    // unwanted change of view the time to show.
    QTest::qWait(500);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("archiveView"));
    QCOMPARE(selection()->property("id").toString(), shown);
    // The text of the button tells where it leads, so it has to follow the meter while the view
    // stays open.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("archiveBackButton"), "text").toString(),
             QStringLiteral("Meter's index"));
    m_driver->screenshot(QStringLiteral("archive-meter-plugged"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveBackButton")));
    QVERIFY(waitForIndex());
    // The archive view has been taken off the stack, not covered: two views remain here, and one
    // at the end of this function, when notConnectedView is all that is left.
    QCOMPARE(m_driver->stackDepth(), 2);

    // From the index's header, and pulled: the archive stays; back is Not Connected.
    QVERIFY(openArchive());
    // The view was closed and opened again in between, so the selection must live longer than the
    // view.
    QCOMPARE(selection()->property("id").toString(), shown);
    setPlugged(false);
    QTRY_VERIFY_WITH_TIMEOUT(!device()->property("connected").toBool(), ConnectTimeout);
    QTest::qWait(500);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("archiveView"));
    // An archived recording does not hang on the meter's session, so its pane stays when the cable
    // is gone.
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("archiveBackButton"), "text").toString(),
             QStringLiteral("Back"));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("archiveBackButton")));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 1);
}

void ArchiveViewTest::annotatesInPlace()
{
    QVERIFY(openArchive());
    // findsAnnotationsAfterRestart() picks its recording in the same way. No older field recording
    // may enter the archive between the two runs, or it would look at the wrong one.
    const ArchivedRecording oldest = ofKind(DataEntry::Field).last();
    QVERIFY(selectRecording(oldest.id));
    // The oldest is at the end of the list, scrolled to; the listing read again after each edit
    // stays there.
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    const double scrolled = list->property("contentY").toDouble();
    // In a list that fits without scrolling, the position would be 0 before and after, and the
    // comparison below would show nothing.
    QVERIFY(scrolled > 0);
    QVERIFY(typeInto(QStringLiteral("siteField"), Site));
    QVERIFY(typeInto(QStringLiteral("operatorField"), Operator));
    QVERIFY(typeInto(QStringLiteral("noteField"), Note));
    // The note is typed last, so its arrival in the selection is awaited before the position of
    // the list is compared.
    QTRY_COMPARE_WITH_TIMEOUT(selection()->property("note").toString(), Note, UiTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("contentY").toDouble(), scrolled, UiTimeout);
    QCOMPARE(m_driver->item(QStringLiteral("archiveRow_") + oldest.id, list)
                 ->property("visible")
                 .toBool(),
             true);
    m_driver->screenshot(QStringLiteral("archive-annotated-in-place"));
    // The meter's row stands at the top of the list. Its fields have to be in sight before they
    // can be clicked.
    list->setProperty("contentY", 0);

    // The names of the meter's fields end in its barcode, which tells the fields of several meters
    // apart.
    const QString barcode = QString::number(oldest.barcode);
    QVERIFY(typeInto(QStringLiteral("meterName_") + barcode, MeterName));
    // A calibration date that is not one is refused and said so; the archive keeps none.
    QVERIFY(typeInto(QStringLiteral("meterCalibrated_") + barcode, QStringLiteral("30.06.26")));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("archiveProblem")),
                             UiTimeout);
    QVERIFY(m_driver->viewProperty(QStringLiteral("archiveProblem"), "text")
                .toString()
                .contains(QStringLiteral("30.06.26")));
    // The refused text must not stay in the field either, where it would look like a stored date.
    QCOMPARE(
        m_driver->viewProperty(QStringLiteral("meterCalibrated_") + barcode, "text").toString(),
        QString());
    m_driver->screenshot(QStringLiteral("archive-refused-date"));
    // A calibration more than a year old is due; the meter's row says since when.
    const QDate longAgo = QDate::currentDate().addDays(-400);
    QVERIFY(typeInto(QStringLiteral("meterCalibrated_") + barcode, longAgo.toString(Qt::ISODate)));
    const QString dueName = QStringLiteral("meterCalibrationDue_") + barcode;
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(dueName), UiTimeout);
    QCOMPARE(m_driver->viewProperty(dueName, "text").toString(),
             QStringLiteral("Calibration due since ") +
                 longAgo.addMonths(12).toString(Qt::ISODate));
    m_driver->screenshot(QStringLiteral("archive-calibration-due"));
    // A valid date takes the message about the refused one away, and it is the value that the
    // later run expects.
    QVERIFY(typeInto(QStringLiteral("meterCalibrated_") + barcode, Calibrated));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("archiveProblem")),
                             UiTimeout);

    // Written at once: the library reads them back while the program runs.
    Archive archive;
    ArchiveLocation location;
    QString error;
    // This Archive is separate from the one the window uses, so the values compared below come
    // from the storage and not from the window's memory.
    QVERIFY(ArchiveLocation::resolve(QString(), &location, &error));
    QVERIFY(archive.open(location));
    ArchivedRecording stored;
    QVERIFY2(archive.find(oldest.id, &stored), qPrintable(archive.errorString()));
    QCOMPARE(stored.site, Site);
    QCOMPARE(stored.operatorName, Operator);
    QCOMPARE(stored.note, Note);
    ArchiveMeter meter;
    QVERIFY2(archive.meter(oldest.barcode, &meter), qPrintable(archive.errorString()));
    QCOMPARE(meter.name, MeterName);
    // The text typed above, 2026-06-30, comes back as a date, so the comparison does not depend on
    // how it is written.
    QCOMPARE(meter.calibrated, QDate(2026, 6, 30));
    m_driver->screenshot(QStringLiteral("archive-annotated"));
}

// A run of its own, after the one that annotated: a fresh program finds what was written.
void ArchiveViewTest::findsAnnotationsAfterRestart()
{
    const ArchivedRecording oldest = ofKind(DataEntry::Field).last();
    // Fails before the window is touched when the annotating run has not worked on this archive.
    QCOMPARE(oldest.site, Site);
    QVERIFY(openArchive());
    // Lower case and a part of the word: the search has to find "Substation 4" all the same.
    QVERIFY(typeInto(QStringLiteral("archiveSearch"), QStringLiteral("substation")));
    // One match makes three rows: its meter, its day and the recording itself, which is why the id
    // is read from row 2 below.
    QTRY_VERIFY_WITH_TIMEOUT(shownRows().size() == 3, UiTimeout);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("archiveCount"), "text").toString(),
             QStringLiteral("1 of %1 recordings").arg(archived().size()));
    const QVariantList rows = shownRows();
    QCOMPARE(rows.at(0).toMap().value(QStringLiteral("title")).toString(), MeterName);
    QCOMPARE(rows.at(0).toMap().value(QStringLiteral("calibrated")).toString(), Calibrated);
    QCOMPARE(rows.at(2).toMap().value(QStringLiteral("id")).toString(), oldest.id);
    QVERIFY(selectRecording(oldest.id));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("siteField"), "text").toString(), Site);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("operatorField"), "text").toString(), Operator);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("noteField"), "text").toString(), Note);
    QCOMPARE(
        m_driver
            ->viewProperty(QStringLiteral("meterName_") + QString::number(oldest.barcode), "text")
            .toString(),
        MeterName);
    // The search finds the operator and the note too.
    for (const QString& text : {QStringLiteral("ana r"), QStringLiteral("MAST")}) {
        // "ana r" lies within "Ana Ruiz", and "MAST" within "near the mast" once case is ignored.
        // Both lead to the same single recording.
        QVERIFY(typeInto(QStringLiteral("archiveSearch"), text));
        QTRY_VERIFY_WITH_TIMEOUT(shownRows().size() == 3, UiTimeout);
    }
    m_driver->screenshot(QStringLiteral("archive-after-restart"));
    QVERIFY(typeInto(QStringLiteral("archiveSearch"), QString()));
}

// Up and Down walk the rows, Enter shows a recording, Space ticks its box, Tab goes on to its
// annotations, Escape leaves the view.
void ArchiveViewTest::worksFromTheKeyboard()
{
    QWindow* window = m_driver->window();
    // Escape leaves the view from wherever the keyboard is in it; the view opened again has the
    // keyboard in its list.
    if (m_driver->currentViewName() == QLatin1String("archiveView")) {
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(m_driver->currentViewName() != QLatin1String("archiveView"),
                                 UiTimeout);
        // With a meter connected, the view beneath is its index, which may still be on its way.
        // Without one, notConnectedView needs no such wait.
        if (device()->property("connected").toBool())
            QVERIFY(waitForIndex());
    }
    // Opened by the keyboard: the index header's Archive button, or Not Connected's.
    QQuickItem* opener = m_driver->currentViewName() == QLatin1String("dataView")
                             ? m_driver->item(QStringLiteral("archiveButton"))
                             : m_driver->viewItem(QStringLiteral("openArchiveButton"));
    QVERIFY(opener);
    // The focus is set from code because the point is the key that follows: Space presses the
    // button that has the keyboard.
    opener->forceActiveFocus();
    QTRY_VERIFY_WITH_TIMEOUT(opener->hasActiveFocus(), UiTimeout);
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(waitForView(QStringLiteral("archiveView"), UiTimeout));
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    QTRY_VERIFY_WITH_TIMEOUT(list->hasActiveFocus(), UiTimeout);
    // The current item changes with the keys, so its name is read anew at each use. A list without
    // a current item gives an empty name.
    const auto current = [list] {
        auto* item = list->property("currentItem").value<QQuickItem*>();
        return item ? item->objectName() : QString();
    };
    const QString rowPrefix = QStringLiteral("archiveRow_");
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    // Starts on the first heading, wherever an earlier function left the list, so the number of
    // keys to the first recording is known.
    list->setProperty("currentIndex", 0);
    // The meter's row, its first day, then its newest recording.
    for (int step = 0; step < 4 && !current().startsWith(rowPrefix); ++step)
        QTest::keyClick(window, Qt::Key_Down);
    // Two keys are enough from the meter's row; the loop above gives up after four, so this check
    // tells whether a recording was reached.
    QVERIFY2(current().startsWith(rowPrefix), qPrintable(current()));
    // A row's name is the prefix followed by the recording's id, so cutting off the prefix gives
    // the id to compare.
    const QString id = current().mid(rowPrefix.size());
    QCOMPARE(id, archived().first().id);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(selection()->property("id").toString(), id, UiTimeout);
    // Showing a recording must leave the keyboard in the list, because the Space below is meant
    // for the row and not for a control in the pane.
    QVERIFY(list->hasActiveFocus());

    // Other recordings may still be ticked from an earlier function, so the count is compared with
    // this start and not with 0 and 1.
    const int chosen = choice()->property("count").toInt();
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("count").toInt(), chosen + 1, UiTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_driver->item(QStringLiteral("choose_") + id, list)->property("checked").toBool(),
        UiTimeout);
    m_driver->screenshot(QStringLiteral("archive-keyboard"));
    // A second Space takes the tick away and leaves the choice as it was found.
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("count").toInt(), chosen, UiTimeout);
    QVERIFY(!m_driver->item(QStringLiteral("choose_") + id, list)->property("checked").toBool());

    QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem* site = m_driver->viewItem(QStringLiteral("siteField"));
    QTRY_VERIFY_WITH_TIMEOUT(site->hasActiveFocus(), UiTimeout);

    // The keyboard is in a text field now, which must not keep Escape to itself.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->currentViewName() != QLatin1String("archiveView"),
                             UiTimeout);
}

void ArchiveViewTest::surveyReportOfChosenRecordings()
{
    // The setting has to be in place before the report is written, as the first page is checked
    // for it.
    QSettings().setValue(QStringLiteral("report/organisation"),
                         QStringLiteral("Acme Field Services"));
    QVERIFY(openArchive());
    // With nothing chosen the button may not take a click. That is accepted as long as the choice
    // is empty, which the next check relies on.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("clearChoiceButton")) ||
            choice()->property("count").toInt() == 0);
    QVERIFY(!ScreenDriver::isEnabled(m_driver->viewItem(QStringLiteral("surveyReportButton"))));

    // Two field recordings by their boxes, and a voice note, which a survey leaves out.
    const QVector<ArchivedRecording> fields = ofKind(DataEntry::Field);
    // The listing has the newest first, so chosen.at(0) is the newer of the two. Position 3 needs
    // an archive with at least four field recordings.
    QVector<ArchivedRecording> chosen{fields.at(1), fields.at(3)};
    const ArchivedRecording note = ofKind(DataEntry::Audio).first();
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    for (const ArchivedRecording& recording : {chosen.at(0), chosen.at(1), note}) {
        const QVariantList rows = shownRows();
        int index = 0;
        // The recording must be in the listing, with no search hiding it, for the loop to stop at
        // a row.
        while (rows.at(index).toMap().value(QStringLiteral("id")).toString() != recording.id)
            ++index;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
        // The click goes to the box; one on the row's middle would show the recording and choose
        // nothing.
        QVERIFY(m_driver->click(m_driver->item(QStringLiteral("choose_") + recording.id, list)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("fieldCount").toInt(), 2, UiTimeout);
    QCOMPARE(choice()->property("count").toInt(), 3);
    // The button counts what the report will hold: 2 field recordings, although 3 recordings are
    // ticked.
    QCOMPARE(m_driver->viewProperty(QStringLiteral("surveyReportButton"), "text").toString(),
             QStringLiteral("Survey report (2)"));
    m_driver->screenshot(QStringLiteral("archive-chosen"));

    QObject* dialog = m_driver->find(QStringLiteral("surveySave"), m_driver->currentView());
    QVERIFY(dialog);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("surveyReportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save Survey Report"));
    QCOMPARE(dialog->property("nameFilters").toStringList(),
             QStringList{QStringLiteral("PDF Files (*.pdf)")});
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    // A name typed without an extension gets ".pdf".
    const QString path = m_folder.filePath(QStringLiteral("survey.pdf"));
    QVERIFY(QMetaObject::invokeMethod(
        dialog, "accept",
        Q_ARG(QUrl, QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("survey"))))));
    QVERIFY(waitForNotification(QStringLiteral("Saved to file")));

    // A first page, then one page per recording, every page numbered; the summary names both
    // starts, oldest first, and the organisation of the settings.
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // pdfinfo prints a line such as "Pages: 3"; the number is captured, and output without that
    // line fails with the output shown.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    const int pageCount = pages.captured(1).toInt();
    // One first page and two recordings make 3; a page for the voice note would make 4.
    QCOMPARE(pageCount, 3);
    // Only the first page is read here. With the recordings' own pages in the text, the checks of
    // the summary's order and content could be met by them instead.
    const QString first =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-l"), QStringLiteral("1"),
                                              QStringLiteral("-layout"), path, QStringLiteral("-")})
            .simplified();
    QVERIFY2(first.contains(QStringLiteral("Acme Field Services")), qPrintable(first));
    QVERIFY2(first.contains(QStringLiteral("Page 1 of 3")), qPrintable(first));
    // The same formatter that the program's library offers writes the expected time, so the check
    // does not depend on the time zone of the run.
    const QString older = FieldStatisticsFormat::localTime(chosen.at(1).start);
    const QString newer = FieldStatisticsFormat::localTime(chosen.at(0).start);
    QVERIFY2(first.contains(older) && first.contains(newer), qPrintable(first));
    QVERIFY(first.indexOf(older) < first.indexOf(newer));
    QVERIFY(!first.contains(FieldStatisticsFormat::localTime(note.start)));
    const QString all = runTool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Starts at 2 because the number of the first page has been checked above.
    for (int page = 2; page <= pageCount; ++page)
        QVERIFY(all.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pageCount)));

    // A day chosen adds the field recordings of that day.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("clearChoiceButton")));
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("count").toInt(), 0, UiTimeout);
    // The day is that of the local time. A recording made close to midnight can have another date
    // in UTC and would then be counted under the wrong heading.
    const QString day = fields.first().start.toLocalTime().date().toString(Qt::ISODate);
    int ofDay = 0;
    // The count runs over field recordings alone, so it is compared with fieldCount and a voice
    // note of the same day does not matter.
    for (const ArchivedRecording& recording : fields)
        ofDay += recording.start.toLocalTime().date().toString(Qt::ISODate) == day ? 1 : 0;
    // The name of a day's box holds the barcode as well, since two meters can have recordings from
    // one day.
    QVERIFY(m_driver->clickViewItem(
        QStringLiteral("chooseDay_%1_%2").arg(fields.first().barcode).arg(day)));
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("fieldCount").toInt(), ofDay, UiTimeout);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("clearChoiceButton")));
}

// A run with a sound output: an archived voice note plays, and stops when another recording is
// shown.
void ArchiveViewTest::playsVoiceNote()
{
    QVERIFY(openArchive());
    QVERIFY2(player()->property("isAvailable").toBool(), "no sound output in this run");
    QVERIFY(selectRecording(ofKind(DataEntry::Audio).first().id));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("playButton")), UiTimeout);
    // Connected before the click, so that playback starting during it is counted.
    QSignalSpy started(player(), SIGNAL(started()));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("playButton")));
    // wait() takes notice of new signals alone. The count is looked at first, or a start during
    // the click would be waited for in vain.
    QVERIFY(started.count() > 0 || started.wait(UiTimeout));
    QVERIFY(player()->property("isPlaying").toBool());
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("stopPanel")));
    m_driver->screenshot(QStringLiteral("archive-playing"));
    QVERIFY(selectRecording(ofKind(DataEntry::Field).first().id));
    QTRY_VERIFY_WITH_TIMEOUT(!player()->property("isPlaying").toBool(), UiTimeout);

    // With the keyboard in the list, Space ticks the voice note's box instead of playing it.
    QVERIFY(selectRecording(ofKind(DataEntry::Audio).first().id));
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    list->forceActiveFocus();
    const int chosen = choice()->property("count").toInt();
    // Forgets the start from the first half, so the count at the end speaks for Space alone.
    started.clear();
    QTest::keyClick(m_driver->window(), Qt::Key_Space);
    // The changed count proves that the key has been handled; without this wait the two checks
    // below could pass before anything had happened.
    QTRY_COMPARE_WITH_TIMEOUT(choice()->property("count").toInt(), chosen + 1, UiTimeout);
    QVERIFY(!player()->property("isPlaying").toBool());
    QCOMPARE(started.count(), 0);
}

// A survey of more than 200 recordings is confirmed first, then written behind the window with
// its progress and Cancel in the header line; a cancelled one leaves no file.
void ArchiveViewTest::bigSurveyAsksFirstAndRunsInTheHeader()
{
    // Copies of the field recordings under another meter, at other addresses, until the
    // archive holds more than 200 field recordings.
    {
        // The block ends this connection before the window is told to read the archive again.
        Archive archive;
        ArchiveLocation location;
        QString error;
        QVERIFY(ArchiveLocation::resolve(QString(), &location, &error) && archive.open(location));
        const QVector<ArchivedRecording> fields = ofKind(DataEntry::Field);
        QVERIFY(!fields.isEmpty());
        // With 12 field recordings, i runs from 12 to 240 and adds 229 copies, 241 in all; the
        // remainder takes the originals in turn. An archive that already holds more than 240 gets
        // none, so a repeated run adds nothing.
        for (int i = fields.size(); i <= 240; ++i) {
            const ArchivedRecording& original = fields.at(i % fields.size());
            ArchivedRecording copy = original;
            // The copy must not carry the original's id, as it is to be a recording of its own.
            copy.id.clear();
            copy.barcode = 5550002;
            // Copies of one original differ in i and so in address: from 0x2000, i = 12 gives
            // 0xE000 and i = 24 gives 0x1A000.
            copy.address = original.address + quint32(i) * 0x1000;
            // The outcome has to be Added. A copy taken for a recording already there would leave
            // the archive short of the number needed.
            QCOMPARE(archive.store(copy, archive.bytes(original.id)), Archive::StoreOutcome::Added);
        }
    }
    QVERIFY(openArchive());
    QVERIFY(QMetaObject::invokeMethod(browser(), "reload"));
    // Chooses what the listing shows, so a search text left in the view would keep the number
    // below 200.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("chooseShownButton")));
    QTRY_VERIFY_WITH_TIMEOUT(choice()->property("fieldCount").toInt() > 200, UiTimeout);

    QObject* dialog = m_driver->find(QStringLiteral("surveySave"), m_driver->currentView());
    QVERIFY(dialog);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("surveyConfirmation")));
    QVERIFY(m_driver->clickViewItem(QStringLiteral("surveyReportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("surveyConfirmation")),
                             UiTimeout);
    // The question comes before the dialog: no file can be named until it has been answered.
    QVERIFY(!dialog->property("visible").toBool());
    m_driver->screenshot(QStringLiteral("archive-survey-confirmation"));
    // Declined: nothing happens.
    QVERIFY(m_driver->clickViewItem(QStringLiteral("surveyDeclineButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->isViewItemVisible(QStringLiteral("surveyConfirmation")),
                             UiTimeout);
    QVERIFY(!dialog->property("visible").toBool());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("surveyReportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("surveyConfirmation")),
                             UiTimeout);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("surveyConfirmButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));

    const QString path = m_folder.filePath(QStringLiteral("big-survey.pdf"));
    // Accepting the dialog starts the survey. The next check is made without a wait, so running
    // has to be true by the time this call returns.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept", Q_ARG(QUrl, QUrl::fromLocalFile(path))));
    QObject* survey = browser()->property("survey").value<QObject*>();
    QVERIFY(survey->property("running").toBool());
    // Looked up in the window and not in the view, because the line belongs to the header.
    QQuickItem* text = m_driver->item(QStringLiteral("surveyLineText"));
    QVERIFY(text && text->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(
        text->property("text").toString().startsWith(QStringLiteral("Survey report: ")), UiTimeout);
    // The window answers meanwhile: the list still moves.
    QQuickItem* list = m_driver->viewItem(QStringLiteral("archiveList"));
    // The key below moves down by one row, so the current row must not be the last.
    const int row = list->property("currentIndex").toInt();
    list->forceActiveFocus();
    QTest::keyClick(m_driver->window(), Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(list->property("currentIndex").toInt(), row + 1, UiTimeout);
    // Checked again after the move: had the survey ended by then, the move would say nothing about
    // a window that answers during the work.
    QVERIFY(survey->property("running").toBool());
    m_driver->screenshot(QStringLiteral("archive-survey-progress"));
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("surveyCancelButton")));
    QVERIFY(waitForNotification(QStringLiteral("Survey report cancelled")));
    QVERIFY(!survey->property("running").toBool());
    // Looked for after the notification, when the survey has stopped and can no longer write to
    // the path.
    QVERIFY(!QFile::exists(path));
    QVERIFY(!m_driver->item(QStringLiteral("surveyLineText"))->isVisible());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("clearChoiceButton")));
}

void ArchiveViewTest::showsWhatAnotherProgramArchives_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<uint>("barcode");
    // The sqlite row has to come first, as the postgresql row leaves the window on the server's
    // archive. Each row imports a meter of its own, so none of its recordings is there beforehand.
    QTest::newRow("sqlite") << false << 4711051u;
    QTest::newRow("postgresql") << true << 4711052u;
}

// While the view is open, what another program archives or annotates shows in it without a
// reload: on the SQLite file and on a PostgreSQL server, which a second meter is imported into
// by korvane-cli.
void ArchiveViewTest::showsWhatAnotherProgramArchives()
{
    QFETCH(bool, server);
    QFETCH(uint, barcode);
    // The sqlite row keeps this value. For the other, createDatabase() puts the server's location
    // in its place, so the window and korvane-cli work on the same archive either way.
    QString location = qEnvironmentVariable("KORVANE_ARCHIVE");
    QVERIFY(openArchive());
    if (server) {
        m_server = std::make_unique<PostgresServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->error()));
        QVERIFY2(m_server->createDatabase(QStringLiteral("team"), &location),
                 qPrintable(m_server->error()));
        QVERIFY(QMetaObject::invokeMethod(m_driver->find(QStringLiteral("archiveSettings")),
                                          "changeLocation", Q_ARG(QString, location),
                                          Q_ARG(QString, QString())));
        // The change of location may take a while to reach the view. Reloading and counting
        // earlier could still concern the previous archive.
        QTRY_VERIFY_WITH_TIMEOUT(
            browser()->property("location").toString().startsWith(QStringLiteral("postgresql")),
            UiTimeout);
    }
    QVERIFY(QMetaObject::invokeMethod(browser(), "reload"));
    // Counted after the reload, so that a rise from here on comes from the import.
    const int before = browser()->property("recordingCount").toInt();
    // Leaves the headings out and reads the rows anew at each call, which lets the waits below see
    // changes.
    const auto rowsOf = [this](uint meter) {
        QVariantList found;
        for (const QVariant& row : shownRows())
            if (row.toMap().value(QStringLiteral("kind")) == QLatin1String("recording") &&
                row.toMap().value(QStringLiteral("barcode")).toUInt() == meter)
                found.append(row);
        return found;
    };
    QVERIFY(rowsOf(barcode).isEmpty());

    // For the sqlite row this gives "demo,frozen,barcode=4711051".
    const QString meter = QStringLiteral("demo,frozen,barcode=%1").arg(barcode);
    QVERIFY(runCli({QStringLiteral("archive"), QStringLiteral("import")}, location, meter));
    // The SQLite file is looked at every few seconds; the server tells at once.
    QTRY_VERIFY_WITH_TIMEOUT(browser()->property("recordingCount").toInt() > before, 15000);
    const QVariantList added = rowsOf(barcode);
    // The total must rise by exactly the new meter's rows: 10 before and 6 added have to make 16.
    QCOMPARE(browser()->property("recordingCount").toInt(), before + added.size());
    QVERIFY(!added.isEmpty());
    m_driver->screenshot(server ? QStringLiteral("archive-row-from-cli-postgresql")
                                : QStringLiteral("archive-row-from-cli-sqlite"));

    const QString id = added.first().toMap().value(QStringLiteral("id")).toString();
    QVERIFY(runCli({QStringLiteral("archive"), QStringLiteral("annotate"), id,
                    QStringLiteral("--site"), QStringLiteral("Pier 3")},
                   location, meter));
    // rowsOf() is called at each poll. The list in added was taken before the annotation and would
    // never show the site.
    QTRY_VERIFY_WITH_TIMEOUT(rowsOf(barcode).first().toMap().value(QStringLiteral("site")) ==
                                 QLatin1String("Pier 3"),
                             15000);
}

int main(int argc, char** argv)
{
    // run() calls the function once the window is loaded and the driver exists, and deletes the
    // object it returns. Archiving stays at its default, false, so a meter plugged in during the
    // tests adds no recordings by itself and the counts hold.
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new ArchiveViewTest(driver); });
}

#include "tst_archiveview.moc"

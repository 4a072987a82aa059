// SPDX-License-Identifier: GPL-3.0-or-later
// Folder exports as a person works them: Export, the folder dialog, the Saving Files view with
// its progress and Cancel, and back to the view the export started from; what runs meanwhile
// (the header's actions held off, the live reload paused), and the meter going away or coming
// back during an export or while the folder is chosen. The run's meter is on the bus while its
// plug file exists.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <algorithm>

class ExportTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    // The click on Cancel first: once an export has run, the Saving Files view of a later one
    // slides in so slowly under Xvfb (the export keeps the thread busy) that it is over first.
    void exportShowsProgressAndCancels();
    void cancelReadsTheShownRecordingAgain();
    void escapeCancelsExport();
    void exportsIntoFolder();
    void exportHoldsOffOtherActions();
    void repeatedExportsKeepOneDataView();
    void unplugDuringExportShowsNotConnected();
    void reconnectWhileTheFolderDialogIsOpen();
    void closeEndsProgram() { closeWindow(); }

private:
    BulkFileExporter* exporter() const
    {
        return qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    }
    // Export as a person chooses it, with the folder dialog closed again: the meter's
    // recordings are handed to the export, which then runs on the flow's exportToFolder().
    bool prepareExport();
};

bool ExportTest::prepareExport()
{
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    return dialog && m_driver->clickWindowItem(QStringLiteral("exportButton")) &&
           QTest::qWaitFor([dialog] { return dialog->property("visible").toBool(); }, UiTimeout) &&
           QMetaObject::invokeMethod(dialog, "close") &&
           QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); }, UiTimeout);
}

void ExportTest::exportsIntoFolder()
{
    QVERIFY(waitForIndex());
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Export All Recordings"));
    QVERIFY(dialog->property("selectFolder").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);

    // The user browses a folder and picks a folder in it: the files go into the one picked,
    // not into the one browsed. The dialog's acceptance runs the export to its end.
    const QDir parent(m_folder.filePath(QStringLiteral("export-parent")));
    const QDir folder(parent.filePath(QStringLiteral("chosen")));
    QVERIFY(QDir().mkpath(folder.path()));
    QPointer<QQuickItem> dataView = m_driver->currentView();
    QVERIFY(chooseExportFolder(parent.path(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(
        !m_driver->find(QStringLiteral("bulkFileExport"))->property("running").toBool(),
        ExportTimeout);
    QVERIFY(m_driver->viewHistory().contains(QStringLiteral("savingFilesView")));
    QVERIFY(waitForNotification(QStringLiteral("Saved to folder")));
    QCOMPARE(parent.entryList(QDir::Files), QStringList());
    // Back in the data view the export started from.
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(m_driver->currentView(), dataView.data());

    QStringList expected;
    for (QObject* object : entries()) {
        const auto* entry = qobject_cast<DataEntry*>(object);
        const QString stamp = entry->dateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (entry->type() == DataEntry::Field)
            expected << stamp + QStringLiteral("_data.csv") << stamp + QStringLiteral("_data.tsv");
        else if (entry->type() == DataEntry::Audio)
            expected << stamp + QStringLiteral("_audio.wav");
    }
    expected.sort();
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), expected);

    // The stack is as before the export, and so is the footer's diagnostics link.
    QVERIFY(ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));
    m_driver->screenshot(QStringLiteral("after-export"));

    // A folder that cannot hold files: the export still ends in the data view, and its end
    // reports the failure instead of announcing success.
    QFile blocker(m_folder.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int depth = m_driver->stackDepth();
    QVERIFY(QMetaObject::invokeMethod(
        flow(), "exportToFolder", Qt::QueuedConnection,
        Q_ARG(QUrl, QUrl::fromLocalFile(blocker.fileName() + QStringLiteral("/export")))));
    QTRY_VERIFY_WITH_TIMEOUT(notification()->property("text").toString() ==
                                 QLatin1String("Failed to save to folder"),
                             ExportTimeout);
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), depth);
}

// While a folder export runs, nothing may change it or the meter under it: Export, RST and CLR
// are off, and a second acceptance of the folder dialog neither starts a second export nor
// redirects the running one.
void ExportTest::exportHoldsOffOtherActions()
{
    QVERIFY(waitForIndex());
    QVERIFY(prepareExport());
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(exporter && dialog);
    const QDir folder(m_folder.filePath(QStringLiteral("held")));
    const QDir other(m_folder.filePath(QStringLiteral("redirected")));
    QVERIFY(QDir().mkpath(folder.path()) && QDir().mkpath(other.path()));

    // Seen while the export waits for its second recording.
    QString viewDuring;
    int depthDuring = -1;
    bool runningDuring = false;
    QStringList enabledDuring;
    bool dialogOpened = false;
    bool checked = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index != 2 || checked)
                return;
            checked = true;
            viewDuring = m_driver->currentViewName();
            depthDuring = m_driver->stackDepth();
            runningDuring = exporter->property("running").toBool();
            for (const char* name : {"exportButton", "resetButton", "clearButton"}) {
                QQuickItem* button = m_driver->item(QString::fromLatin1(name));
                if (ScreenDriver::isEnabled(button))
                    enabledDuring << QString::fromLatin1(name);
            }
            // A click on Export where it would land, enabled or not.
            QQuickItem* button = m_driver->item(QStringLiteral("exportButton"));
            const QPoint middle =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mouseClick(m_driver->window(), Qt::LeftButton, Qt::NoModifier, middle);
            dialogOpened = dialog->property("visible").toBool();
            QMetaObject::invokeMethod(flow(), "exportToFolder",
                                      Q_ARG(QUrl, QUrl::fromLocalFile(other.path())));
            depthDuring = qMax(depthDuring, m_driver->stackDepth());
        });
    const int depth = m_driver->stackDepth();
    QVERIFY(QMetaObject::invokeMethod(flow(), "exportToFolder", Qt::QueuedConnection,
                                      Q_ARG(QUrl, QUrl::fromLocalFile(folder.path()))));
    QTRY_VERIFY_WITH_TIMEOUT(checked && !exporter->property("running").toBool(), ExportTimeout);
    disconnect(watch);

    QCOMPARE(viewDuring, QStringLiteral("savingFilesView"));
    QCOMPARE(depthDuring, depth + 1);
    QVERIFY(runningDuring);
    QVERIFY2(enabledDuring.isEmpty(), qPrintable(enabledDuring.join(QLatin1Char(' '))));
    QVERIFY(!dialogOpened);
    QVERIFY(waitForNotification(QStringLiteral("Saved to folder")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QVERIFY(other.entryList(QDir::Files).isEmpty());
    QVERIFY(!folder.entryList(QDir::Files).isEmpty());
    for (const char* name : {"exportButton", "resetButton", "clearButton"})
        QVERIFY2(ScreenDriver::isEnabled(m_driver->item(QString::fromLatin1(name))), name);
}

// Each export returns to the data view it started from: after twenty the stack holds that one
// view, and the newest recording's live reload runs only while its view is on top.
void ExportTest::repeatedExportsKeepOneDataView()
{
    QVERIFY(waitForIndex());
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    QVERIFY(selectRow(0));
    QTRY_VERIFY_WITH_TIMEOUT(runningLiveReloads() == 1, LoadTimeout);

    const QDir parent(m_folder.filePath(QStringLiteral("repeated")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));
    QList<int> reloadsDuring;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index == 1)
                reloadsDuring << runningLiveReloads();
        });
    for (int round = 1; round <= 20; ++round) {
        // The newest recording alone keeps the rounds short.
        QVERIFY2(chooseExportFolder(parent.path(), folder.path(), entries().mid(0, 1)),
                 qPrintable(QString::number(round)));
        QTRY_VERIFY_WITH_TIMEOUT(!exporter->property("running").toBool(), ExportTimeout);
        QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
        QCOMPARE(reloadsDuring.size(), round);
        QCOMPARE(reloadsDuring.last(), 0); // Saving Files covers the data view
        QCOMPARE(m_driver->stackDepth(), 2);
        QCOMPARE(dataViewCount(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(runningLiveReloads(), 1, UiTimeout);
    }
    disconnect(watch);

    // Covered by Diagnostics, the data view reads nothing; back on top, it follows again.
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(runningLiveReloads(), 0);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(runningLiveReloads(), 1, UiTimeout);
}

// The Saving Files view tells which recording is being read and how far the export is; Cancel
// ends it at once with "Export cancelled", leaving only whole files.
void ExportTest::exportShowsProgressAndCancels()
{
    QVERIFY(waitForIndex());
    QVERIFY2(entries().size() >= 3, "too few recordings for an export to be cancelled");
    // Export hands the meter and its recordings to the exporter and opens the folder dialog;
    // the dialog's acceptance is called below.
    QObject* dialog = m_driver->find(QStringLiteral("bulkDownloadFileDialog"));
    QVERIFY(dialog);
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("exportButton")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("visible").toBool(), UiTimeout);
    QVERIFY(QMetaObject::invokeMethod(dialog, "close"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->property("visible").toBool(), UiTimeout);
    const QDir folder(m_folder.filePath(QStringLiteral("cancelled-export")));
    QVERIFY(QDir().mkpath(folder.path()));
    // The export runs inside the event loop that delivers its start, so what the view shows is
    // looked at, and Cancel clicked, as the export tells of its progress: once the bar has moved
    // and the time left is shown.
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    QString recording, details;
    bool clicked = false;
    bool waiting = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progressChanged, this, [&] {
            if (clicked || waiting ||
                m_driver->currentViewName() != QLatin1String("savingFilesView"))
                return;
            if (m_driver->viewProperty(QStringLiteral("progressBar"), "value").toInt() <= 0 ||
                !m_driver->viewProperty(QStringLiteral("progressText"), "text")
                     .toString()
                     .contains(QLatin1String("remaining")))
                return;
            // Once Saving Files has slid in (while the export keeps the thread busy its
            // transition may take seconds): a click before lands where Cancel is not yet.
            waiting = true;
            const bool settled =
                QTest::qWaitFor([this] { return !m_driver->stackBusy(); }, UiTimeout);
            waiting = false;
            if (!settled)
                return;
            recording = m_driver->viewProperty(QStringLiteral("recordingText"), "text").toString();
            details = m_driver->viewProperty(QStringLiteral("recordingDetails"), "text").toString();
            m_driver->screenshot(QStringLiteral("export-progress"));
            clicked = m_driver->clickViewItem(QStringLiteral("cancelButton"));
        });
    QSignalSpy cancelled(exporter, &BulkFileExporter::cancelled);
    QSignalSpy saved(exporter, &BulkFileExporter::dataSaved);
    QVERIFY(QMetaObject::invokeMethod(flow(), "exportToFolder", Qt::QueuedConnection,
                                      Q_ARG(QUrl, QUrl::fromLocalFile(folder.path()))));
    QTRY_VERIFY_WITH_TIMEOUT(cancelled.size() + saved.size() == 1, ExportTimeout);
    disconnect(watch);
    QVERIFY(clicked);
    QVERIFY(exporter->wasCancelled());
    QVERIFY2(QRegularExpression(QStringLiteral("^Recording \\d+ of %1$").arg(entries().size()))
                 .match(recording)
                 .hasMatch(),
             qPrintable(recording));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Field|Audio) recording of \\d\\d-\\d\\d-\\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d$"))
                 .match(details)
                 .hasMatch(),
             qPrintable(details));
    QVERIFY(waitForNotification(QStringLiteral("Export cancelled")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    m_driver->screenshot(QStringLiteral("export-cancelled"));

    // Only whole files, named as the export names them; not every recording was saved.
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QRegularExpression name(QStringLiteral("^\\d{8}-\\d{6}_(data\\.(csv|tsv)|audio\\.wav)$"));
    int recordingsSaved = 0;
    for (const QString& file : files) {
        QVERIFY2(name.match(file).hasMatch(), qPrintable(file));
        if (file.endsWith(QLatin1String(".csv"))) {
            QVERIFY2(files.contains(file.chopped(4) + QStringLiteral(".tsv")), qPrintable(file));
            ++recordingsSaved;
        } else if (file.endsWith(QLatin1String(".wav"))) {
            ++recordingsSaved;
        }
    }
    QVERIFY(recordingsSaved < entries().size());
}

// The meter is unplugged while the export runs: the screens show Not Connected, and the end of
// the export leaves them so.
void ExportTest::unplugDuringExportShowsNotConnected()
{
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    QVERIFY2(!plugFile.isEmpty(), "the run's meter has no plug file");
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    auto* exporter =
        qobject_cast<BulkFileExporter*>(m_driver->find(QStringLiteral("bulkFileExport")));
    QVERIFY(exporter);
    const QDir parent(m_folder.filePath(QStringLiteral("unplugged")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));
    bool pulled = false;
    const QMetaObject::Connection watch =
        connect(exporter, &BulkFileExporter::progress, this, [&](int index) {
            if (index != 2 || pulled)
                return;
            // Once Saving Files has slid in: the stack cannot take a pop while it moves.
            if (QTest::qWaitFor([this] { return !m_driver->stackBusy(); }, UiTimeout))
                pulled = QFile::remove(plugFile);
        });
    QVERIFY(chooseExportFolder(parent.path(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->property("running").toBool(), ExportTimeout);
    QVERIFY(pulled);
    disconnect(watch);

    QVERIFY(waitForNotification(QStringLiteral("Failed to save to folder")));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), UiTimeout));
    QTest::qWait(500);
    QCOMPARE(m_driver->currentViewName(), QStringLiteral("notConnectedView"));
    QCOMPARE(m_driver->stackDepth(), 1);
    QCOMPARE(m_driver->find(QStringLiteral("connectionLabel"))->property("text").toString(),
             QStringLiteral("Not Connected"));

    // Plugged in again, the meter's index comes back as after any connection.
    QFile plug(plugFile);
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(waitForView(QStringLiteral("dataView"), ConnectTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
}

// Cancel while the export reads the recording the user is viewing: the cancelled read leaves it
// neither loaded nor loading, and the pane would wait for it for ever. It is read again.
void ExportTest::cancelReadsTheShownRecordingAgain()
{
    QVERIFY(waitForIndex());
    // A finished field recording (the newest is read again every second while shown).
    const int row = findEntry(DataEntry::Field, 1);
    QVERIFY(row > 0);
    auto* entry = qobject_cast<DataEntry*>(entries().at(row));
    QVERIFY(selectRow(row));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), 4 * LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        ScreenDriver::isEnabled(m_driver->viewItem(QStringLiteral("savePdfButton"))), UiTimeout);

    // The export's cancel as its read of the recording goes out (the button's own wiring is
    // exportShowsProgressAndCancels').
    bool cancelled = false;
    const QMetaObject::Connection watch = connect(entry, &DataEntry::loadingChanged, this, [&] {
        if (cancelled || !exporter()->isRunning() || !entry->isLoading())
            return;
        cancelled = true;
        exporter()->cancel();
    });
    QSignalSpy ended(exporter(), &BulkFileExporter::cancelled);
    const QDir parent(m_folder.filePath(QStringLiteral("cancel-shown")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(chooseExportFolder(parent.path(), folder.path(), {entry}));
    QTRY_VERIFY_WITH_TIMEOUT(!exporter()->isRunning(), ExportTimeout);
    disconnect(watch);
    QVERIFY(cancelled);
    QCOMPARE(ended.size(), 1);
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), entry);

    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), 4 * LoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(
        ScreenDriver::isEnabled(m_driver->viewItem(QStringLiteral("savePdfButton"))), UiTimeout);
    QVERIFY(!m_driver->isViewItemVisible(QStringLiteral("loadingFieldPanel")));
    m_driver->screenshot(QStringLiteral("cancelled-shown-read-again"));
}

// Escape on the Saving Files view cancels the export, as its Cancel button does.
void ExportTest::escapeCancelsExport()
{
    QVERIFY(waitForIndex());
    QQuickWindow* window = m_driver->window();
    bool pressed = false;
    const QMetaObject::Connection watch =
        connect(exporter(), &BulkFileExporter::progressChanged, this, [&] {
            if (pressed || m_driver->currentViewName() != QLatin1String("savingFilesView") ||
                m_driver->stackBusy())
                return;
            // The keys go to the window once the folder dialog has handed the focus back.
            if (QGuiApplication::focusWindow() != window) {
                window->requestActivate();
                return;
            }
            pressed = true;
            QTest::keyClick(window, Qt::Key_Escape);
        });
    QSignalSpy cancelled(exporter(), &BulkFileExporter::cancelled);
    const QDir folder(m_folder.filePath(QStringLiteral("escaped")));
    QVERIFY(QDir().mkpath(folder.path()));
    QVERIFY(chooseExportFolder(m_folder.path(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!exporter()->isRunning(), ExportTimeout);
    disconnect(watch);
    QVERIFY(pressed);
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(waitForNotification(QStringLiteral("Export cancelled")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
}

// The meter is connected again while the folder dialog is open (a restart, the cable pulled and
// put back): the recordings that Export handed over belong to the earlier attachment and are
// gone. Choosing the folder then says that nothing was saved, and nothing is.
void ExportTest::reconnectWhileTheFolderDialogIsOpen()
{
    const QString plugFile = simulatorPath(QStringLiteral("plug-file"));
    QVERIFY2(!plugFile.isEmpty(), "the run's meter has no plug file");
    QVERIFY(waitForIndex());
    QList<QPointer<QObject>> handedOver;
    for (QObject* entry : entries())
        handedOver << entry;
    const QDir parent(m_folder.filePath(QStringLiteral("reconnected")));
    const QDir folder(parent.filePath(QStringLiteral("into")));
    QVERIFY(QDir().mkpath(folder.path()));

    auto reconnect = [this] { return replugMeter(); };
    QVERIFY(chooseExportFolder(parent.path(), folder.path(), {}, reconnect));
    QVERIFY(waitForNotification(QStringLiteral("Failed to save to folder")));
    QVERIFY(std::all_of(handedOver.cbegin(), handedOver.cend(),
                        [](const QPointer<QObject>& entry) { return entry.isNull(); }));
    QVERIFY(!exporter()->isRunning());
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
    m_driver->screenshot(QStringLiteral("reconnected-while-choosing"));
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv, [](ScreenDriver* driver) { return new ExportTest(driver); });
}

#include "tst_export.moc"

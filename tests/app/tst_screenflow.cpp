// SPDX-License-Identifier: GPL-3.0-or-later
// Which view the main window shows: the flow follows the session's signals and the person's
// requests, and says each change as one stack operation. Each row of the table is a sequence
// of events and the stack it must end in; the stack operations the flow announced, carried out
// on a list as the window carries them out on its StackView, must end in the same stack.

#include "ArchiveKeeper.h"
#include "BulkFileExporter.h"
#include "DataEntryPresenter.h"
#include "DeviceStatus.h"
#include "Erase.h"
#include "FetchDataEntries.h"
#include "FieldDataEntry.h"
#include "KorvaneDevice.h"
#include "Reset.h"
#include "ScreenFlow.h"
#include "TabSeparatedExporter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A session whose connection the test switches; no worker runs, so what it is sent waits in its
// queue.
class ScriptedSession : public KorvaneDevice
{
public:
    // Sets the flag isConnectedRaw() reports before the base class takes the change, so that
    // anything the base call sets off already finds the link in its new state. The base function
    // has the same name and is hidden here, so the test has to call this one through a
    // ScriptedSession.
    void setConnected(bool connected)
    {
        m_linked = connected;
        Device::setConnected(connected);
    }
    using Device::takePendingPacket;

protected:
    // The raw side offers no data, refuses to connect and fails each read and write with -1. The
    // link therefore changes when a test calls setConnected(), not through these functions.
    bool availableRaw() override { return false; }
    bool isConnectedRaw() override { return m_linked; }
    ErrorCode connectRaw() override { return NotConnected; }
    void disconnectRaw() override {}
    int writeRaw(const void*, int) override { return -1; }
    int readRaw(void*, int) override { return -1; }
    ErrorCode performHandshake() override { return Success; }

private:
    bool m_linked = false;
};

using View = ScreenFlow::View;

// A name that is no View ends the whole run: keyToValue() would otherwise return -1, and a
// misspelt row would be compared with a value outside the enum.
View viewNamed(const QString& name)
{
    const QMetaEnum views = QMetaEnum::fromType<ScreenFlow::View>();
    bool ok = false;
    const int value = views.keyToValue(name.toLatin1().constData(), &ok);
    if (!ok)
        qFatal("no view %s", qPrintable(name));
    return View(value);
}

// Writes the stack in the form the tables use, bottom first with one space between names:
// {NotConnected, Index} becomes "NotConnected Index". A mismatch then shows both stacks in words.
QString nameOf(const QList<View>& stack)
{
    const QMetaEnum views = QMetaEnum::fromType<ScreenFlow::View>();
    QStringList names;
    for (View view : stack)
        names << QString::fromLatin1(views.valueToKey(view));
    return names.join(QLatin1Char(' '));
}

// Given in UTC, so the recording's stamp is the same moment whatever time zone the tests run in.
const QDateTime Stamp(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);

// A flow with every part the window gives it, and the events of the tables below. No worker
// runs: what the session is sent waits in its queue, and an export waits for its recording
// until it gives up.
struct FlowBench
{
    // The short load timeout keeps a row from hanging when nothing ends its export. The parts are
    // handed over before a test connects to the flow, so a test's list or spy begins with the flow
    // already wired.
    FlowBench()
    {
        exporter.setLoadTimeout(100);
        flow.setDevice(&session);
        flow.setExporter(&exporter);
        flow.setPresenter(&presenter);
        flow.setStatusRequest(&statusRequest);
        flow.setResetRequest(&reset);
        flow.setEraseRequest(&erase);
        flow.setKeeper(&keeper);
    }

    // Carries out the event; false when there is no such event.
    bool run(const QString& event)
    {
        // The index events emit the session's signals directly, without a walk having taken place.
        // Their argument tells the two kinds apart: false for a fresh walk of the index, true for
        // a refresh in place. "back" and "escape" are separate requests to the flow, and they
        // differ on some views.
        if (event == QLatin1String("connect"))
            session.setConnected(true);
        else if (event == QLatin1String("disconnect"))
            session.setConnected(false);
        else if (event == QLatin1String("headers"))
            emit session.hasAllHeadersChanged(false);
        else if (event == QLatin1String("refresh"))
            emit session.hasAllHeadersChanged(true);
        else if (event == QLatin1String("headersFailed"))
            emit session.headersFailed(false);
        else if (event == QLatin1String("refreshFailed"))
            emit session.headersFailed(true);
        else if (event == QLatin1String("diagnostics"))
            flow.openDiagnostics();
        else if (event == QLatin1String("clear"))
            flow.openClearDevice();
        else if (event == QLatin1String("back"))
            flow.closeView();
        else if (event == QLatin1String("archive"))
            flow.openArchive();
        else if (event == QLatin1String("answered"))
            emit statusRequest.received();
        else if (event == QLatin1String("receiveFailed"))
            emit statusRequest.receiveFailed(Message::Timeout);
        else if (event == QLatin1String("sendFailed"))
            emit statusRequest.sendFailed(Message::NotConnected);
        else if (event == QLatin1String("cancel"))
            exporter.cancel();
        else if (event == QLatin1String("escape"))
            flow.escape();
        else if (event == QLatin1String("restart"))
            flow.restartMeter();
        else if (event == QLatin1String("eraseNow"))
            flow.eraseNow();
        else if (event == QLatin1String("archiveThenErase"))
            flow.archiveThenErase();
        else if (event == QLatin1String("cancelErase"))
            flow.cancelErase();
        else if (event == QLatin1String("erased"))
            emit keeper.eraseSent();
        else if (event == QLatin1String("beginExport"))
            flow.beginExport();
        else if (event == QLatin1String("chooseFolder"))
            flow.exportToFolder(QUrl::fromLocalFile(folder.path()));
        else if (event == QLatin1String("exportNothing")) {
            // The three steps stand for a whole export with nothing to write: the export is begun,
            // the exporter gets an empty list, then the folder is chosen. The rows expect it to
            // end by itself, on the view it began from and without the failure flag.
            flow.beginExport();
            exporter.setDataEntries({});
            flow.exportToFolder(QUrl::fromLocalFile(folder.path()));
        } else
            return false;
        // "export", "end", "check" and "exporting" are not known here and would return false; the
        // loops in transitions() and windowControls() handle those words before they reach this
        // function.
        return true;
    }

    // A folder export of one recording; during() runs while it waits for the recording.
    void exportWith(const std::function<void()>& during)
    {
        // The first progress signal shows that the export is under way. The zero timer puts
        // during() off until the event loop runs again, so it acts while the exporter waits and
        // not from inside its signal, where a cancel or a disconnect would reenter the exporter in
        // mid-emit.
        const QMetaObject::Connection connection =
            QObject::connect(&exporter, &BulkFileExporter::progress, &flow,
                             [during, this] { QTimer::singleShot(0, &flow, during); });
        flow.beginExport();
        exporter.setDataEntries({&recording});
        flow.exportToFolder(QUrl::fromLocalFile(folder.path()));
        // Disconnected once the export call is back, so a later export on the same bench, as after
        // "end" in a row, does not run these events again.
        QObject::disconnect(connection);
    }

    // The flow is declared last and so destroyed first, while the session, requests, exporter,
    // presenter and keeper it was given still exist. A new part belongs above it.
    ScriptedSession session;
    DeviceStatus statusRequest;
    Reset reset;
    Erase erase;
    BulkFileExporter exporter;
    QTemporaryDir folder;
    // Its readings are never delivered, as no worker runs. That is what keeps an export of it
    // waiting long enough for a row's events to happen meanwhile.
    FieldDataEntry recording{Stamp, 0x1000, false};
    DataEntryPresenter presenter;
    ArchiveKeeper keeper; // without a meter's complete index: it refuses every erase
    ScreenFlow flow;
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. A new slot is run without being registered anywhere else.
class ScreenFlowTest : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void selectionClearedByAFreshIndex();
    void diagnosticsAsksEachVisit();
    void windowControls_data();
    void windowControls();
    void indexRefreshedWhileConnected();
    void closeWaitsForTheSession();
};

void ScreenFlowTest::transitions_data()
{
    // The order of the columns must match the order in which row() below streams its values, and
    // the names and types must match the QFETCH lines in transitions().
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("stack");     // bottom first
    QTest::addColumn<bool>("diagnostics");  // the footer's link to Diagnostics is enabled
    QTest::addColumn<QString>("status");    // the Diagnostics request's state
    QTest::addColumn<bool>("exportFailed"); // the folder export's failure flag

    // Empty parts are skipped so that "" gives no events at all; otherwise it would give one empty
    // event, which run() reports as unknown. "Asking" is the default status because the flow is
    // expected to report it also in rows where Diagnostics was never opened.
    const auto row = [](const char* name, const char* events, const char* stack, bool diagnostics,
                        const char* status = "Asking", bool exportFailed = false) {
        QTest::newRow(name) << QString::fromLatin1(events).split(QLatin1Char(' '),
                                                                 Qt::SkipEmptyParts)
                            << QString::fromLatin1(stack) << diagnostics
                            << QString::fromLatin1(status) << exportFailed;
    };
    // The session.
    row("start", "", "NotConnected", false);
    // NotConnected stays at the bottom and the session's view lies on it. Going from LoadingIndex
    // to Index keeps the depth at 2, so on the list in transitions() it takes a poppedTo(1)
    // followed by a push of Index.
    row("handshake done", "connect", "NotConnected LoadingIndex", true);
    row("index complete", "connect headers", "NotConnected Index", true);
    // A refresh, done or failed, leaves the stack as it is: the index already shown stays usable.
    // Only a fresh walk that fails leads to NoHeaders, and a later success replaces that view.
    row("refresh in place", "connect headers refresh", "NotConnected Index", true);
    row("walk fails", "connect headersFailed", "NotConnected NoHeaders", true);
    row("refresh fails", "connect headers refreshFailed", "NotConnected Index", true);
    row("walk completes after failing", "connect headersFailed headers", "NotConnected Index",
        true);
    row("unplugged while loading", "connect disconnect", "NotConnected", false);
    row("unplugged with the index", "connect headers disconnect", "NotConnected", false);
    // Signals from the walk may still arrive after the link went. They must not bring back a view
    // that needs a meter, so the stack stays at NotConnected.
    row("index after the link went", "connect disconnect headers", "NotConnected", false);
    row("failure after the link went", "connect disconnect headersFailed", "NotConnected", false);
    row("plugged in again", "connect headers disconnect connect headers", "NotConnected Index",
        true);
    // The views a person opens.
    row("diagnostics", "connect headers diagnostics", "NotConnected Index Diagnostics", false);
    row("diagnostics back", "connect headers diagnostics back", "NotConnected Index", true);
    // Asking for a view that is already on top adds no second copy, so one step back is enough to
    // leave it.
    row("diagnostics twice", "connect headers diagnostics diagnostics",
        "NotConnected Index Diagnostics", false);
    row("diagnostics while loading", "connect diagnostics", "NotConnected LoadingIndex Diagnostics",
        false);
    row("diagnostics of the malfunction", "connect headersFailed diagnostics",
        "NotConnected NoHeaders Diagnostics", false);
    row("no diagnostics without a meter", "diagnostics", "NotConnected", false);
    row("meter answers", "connect headers diagnostics answered", "NotConnected Index Diagnostics",
        false, "Answered");
    row("meter does not answer", "connect headers diagnostics receiveFailed",
        "NotConnected Index Diagnostics", false, "NoAnswer");
    // A request that could not be sent and one that got no reply end in the same state, NoAnswer.
    row("request not sent", "connect headers diagnostics sendFailed",
        "NotConnected Index Diagnostics", false, "NoAnswer");
    // An answer counts even after a failure, but a failure does not undo an answer: receiveFailed
    // then answered gives Answered, and so does answered then receiveFailed.
    row("late answer after a failure", "connect headers diagnostics receiveFailed answered",
        "NotConnected Index Diagnostics", false, "Answered");
    row("failure after an answer", "connect headers diagnostics answered receiveFailed",
        "NotConnected Index Diagnostics", false, "Answered");
    row("asked again on the next visit", "connect headers diagnostics answered back diagnostics",
        "NotConnected Index Diagnostics", false, "Asking");
    row("refresh keeps diagnostics", "connect headers diagnostics refresh",
        "NotConnected Index Diagnostics", false);
    row("unplugged in diagnostics", "connect headers diagnostics disconnect", "NotConnected",
        false);
    row("erase confirmation", "connect headers clear", "NotConnected Index ClearDevice", false);
    row("erase cancelled", "connect headers clear back", "NotConnected Index", true);
    row("erase over diagnostics", "connect headers diagnostics clear",
        "NotConnected Index Diagnostics ClearDevice", false);
    // The answer is dropped when Diagnostics comes to the top again. Here the state goes to
    // Answered, the confirmation covers the view, and closing it puts the state back to Asking.
    row("diagnostics asked again under the erase",
        "connect headers diagnostics answered clear back", "NotConnected Index Diagnostics", false,
        "Asking");
    row("no erase without a meter", "clear", "NotConnected", false);
    row("erase now closes the confirmation", "connect headers clear eraseNow", "NotConnected Index",
        true);
    // eraseNow() acts when the confirmation is the view on top. Without that condition a request
    // from elsewhere would erase the meter unconfirmed, or take away a view that has nothing to do
    // with it.
    row("erase now only from the confirmation", "connect headers diagnostics eraseNow",
        "NotConnected Index Diagnostics", false);
    row("erase cancelled by its button", "connect headers clear cancelErase", "NotConnected Index",
        true);
    // The keeper's eraseSent closes the confirmation it belongs to. The next row sends the same
    // signal with Diagnostics on top, and there it must not pop anything.
    row("erase sent after archiving", "connect headers clear erased", "NotConnected Index", true);
    row("erase sent elsewhere", "connect headers diagnostics erased",
        "NotConnected Index Diagnostics", false);
    // Escape takes the way back where the view on top has one.
    row("escape leaves diagnostics", "connect headers diagnostics escape", "NotConnected Index",
        true);
    row("escape cancels the erase", "connect headers clear escape", "NotConnected Index", true);
    row("escape on the index", "connect headers escape", "NotConnected Index", true);
    row("escape while loading", "connect escape", "NotConnected LoadingIndex", true);
    // Escape leaves the malfunction view alone, while "back" on the same view goes to
    // NotConnected, as the restart rows below show. The archive differs in the same way: Escape
    // stays in it and "back" closes it.
    row("escape on the malfunction", "connect headersFailed escape", "NotConnected NoHeaders",
        true);
    row("escape in the archive", "archive escape", "NotConnected Archive", false);
    row("escape under the erase over the archive", "connect headers archive clear escape",
        "NotConnected Index Archive", false);
    row("restart from the malfunction", "connect headersFailed back", "NotConnected", false);
    row("restart leaves the malfunction", "connect headersFailed restart", "NotConnected", false);
    // After a restart request the index stays until the session reports the link gone; only the
    // malfunction view is left at once.
    row("restart stays on the index", "connect headers restart", "NotConnected Index", true);
    row("back at the bottom", "back", "NotConnected", false);
    // Folder exports: what follows "export" happens while it runs.
    row("export runs", "connect headers export", "NotConnected Index SavingFiles", false);
    // Cancelling is the person's choice and leaves the failure flag false. Unplugging during an
    // export, a few rows down, sets it.
    row("export cancelled", "connect headers export cancel", "NotConnected Index", true);
    row("export cancelled by escape", "connect headers export escape", "NotConnected Index", true);
    row("no erase while exporting", "connect headers export clear",
        "NotConnected Index SavingFiles", false);
    row("export of no recordings", "connect headers exportNothing", "NotConnected Index", true);
    row("export from diagnostics", "connect headers diagnostics exportNothing",
        "NotConnected Index Diagnostics", false, "Asking");
    row("unplugged while exporting", "connect headers export disconnect", "NotConnected", false,
        "Asking", true);
    // The flag outlives the reconnection, so the failure can still be told once the index is back.
    // The next row shows when it goes: "end" closes the events of the first export, and the export
    // after it ends with the flag false.
    row("plugged in again while exporting", "connect headers export disconnect connect headers",
        "NotConnected Index", true, "Asking", true);
    row("export after an unplugged one",
        "connect headers export disconnect connect headers end exportNothing", "NotConnected Index",
        true);
    // The index is read afresh between beginning the export and choosing the folder. The export
    // must then fail instead of going on with a choice made from the earlier index, although a
    // meter is connected again.
    row("index read again while choosing",
        "connect headers beginExport disconnect connect headers chooseFolder", "NotConnected Index",
        true, "Asking", true);
    row("no export without a meter", "connect headers beginExport disconnect chooseFolder",
        "NotConnected", false, "Asking", true);
    // The archive: the meter coming and going never takes it away.
    row("archive without a meter", "archive", "NotConnected Archive", false);
    row("archive closed", "archive back", "NotConnected", false);
    row("archive from the index", "connect headers archive", "NotConnected Index Archive", false);
    row("archive back to the index", "connect headers archive back", "NotConnected Index", true);
    row("archive from loading", "connect archive", "NotConnected LoadingIndex Archive", false);
    // The archive opens over NotConnected, LoadingIndex and Index, but not over Diagnostics or the
    // erase confirmation.
    row("no archive over diagnostics", "connect headers diagnostics archive",
        "NotConnected Index Diagnostics", false);
    row("no archive over the erase", "connect headers clear archive",
        "NotConnected Index ClearDevice", false);
    row("archive twice", "archive archive", "NotConnected Archive", false);
    // While the archive is open the views beneath it are not brought up to date; closing it
    // settles them from the session's present state. So "archive connect headers" still reads
    // "NotConnected Archive", and "back" then gives "NotConnected Index".
    row("plugged in with the archive open", "archive connect headers", "NotConnected Archive",
        false);
    row("plugged in, then back to the index", "archive connect headers back", "NotConnected Index",
        true);
    row("back while the index loads", "archive connect back", "NotConnected LoadingIndex", true);
    row("back to a malfunction", "archive connect headersFailed back", "NotConnected NoHeaders",
        true);
    // Index stays listed under the archive although the meter is gone. The next row closes the
    // archive, and the stack drops straight to NotConnected without stopping at that stale Index.
    row("unplugged with the archive open", "connect headers archive disconnect",
        "NotConnected Index Archive", false);
    row("unplugged, then back", "connect headers archive disconnect back", "NotConnected", false);
    row("replugged, then back", "connect headers archive disconnect connect headers back",
        "NotConnected Index", true);
    row("a refresh keeps the way back", "connect headers archive refresh back",
        "NotConnected Index", true);
    row("erase over the archive", "connect headers archive clear",
        "NotConnected Index Archive ClearDevice", false);
    // What lies above the archive and needs the meter goes with the link, and the popping stops at
    // the archive.
    row("erased meter leaves the archive", "connect headers archive clear disconnect",
        "NotConnected Index Archive", false);
    row("export over the archive, unplugged", "connect headers archive export disconnect",
        "NotConnected Index Archive", false, "Asking", true);
}

void ScreenFlowTest::transitions()
{
    QFETCH(QStringList, events);
    QFETCH(QString, stack);
    QFETCH(bool, diagnostics);
    QFETCH(QString, status);
    QFETCH(bool, exportFailed);

    FlowBench bench;
    QVERIFY(bench.folder.isValid());
    ScreenFlow& flow = bench.flow;

    // The window's StackView, as the flow's operations build it.
    QList<View> shown{View::NotConnected};
    // Follows the flow by its announcements alone. If the flow changed its own stack without a
    // signal, or signalled a change it did not make, this list and flow.stack() would part.
    connect(&flow, &ScreenFlow::pushed, this, [&](View view) { shown.append(view); });
    // The depth is the number of views that remain: poppedTo(1) on NotConnected, Index,
    // Diagnostics leaves NotConnected.
    connect(&flow, &ScreenFlow::poppedTo, this,
            [&](int depth) { shown.erase(shown.begin() + depth, shown.end()); });

    bool checked = false;
    auto verify = [&] {
        // Set before the comparisons, because a failing QCOMPARE returns from the lambda at once.
        checked = true;
        QCOMPARE(nameOf(flow.stack()), stack);
        QCOMPARE(nameOf(shown), stack);
        // Section -1 is the last name, the top of the stack: "NotConnected Index Archive" gives
        // Archive.
        QCOMPARE(flow.view(), viewNamed(stack.section(QLatin1Char(' '), -1)));
        QCOMPARE(flow.depth(), shown.size());
        QCOMPARE(flow.isDiagnosticsAvailable(), diagnostics);
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<ScreenFlow::DiagnosticsState>().valueToKey(
                     flow.diagnosticsState())),
                 status);
        QCOMPARE(flow.folderExportFailed(), exportFailed);
    };
    // QFAIL and QCOMPARE in a lambda leave just the lambda, so the loop below goes on after a
    // failure. The currentTestFailed() check after the loop is what ends the row.
    auto run = [&](const QString& event) {
        if (event == QLatin1String("check"))
            verify();
        else if (!bench.run(event))
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    };

    // The events after "export" (up to "end") happen while it waits for its recording; a row
    // that lets it run on is checked then, and the export is cancelled afterwards.
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i) != QLatin1String("export")) {
            run(events.at(i));
            continue;
        }
        // In "connect headers export disconnect connect headers end exportNothing" the export is
        // at 2 and "end" at 6, so three events run during the export and the loop goes on with
        // exportNothing at 7. Without "end", all the remaining events belong to the export.
        const int end = events.indexOf(QStringLiteral("end"), i + 1);
        QStringList during = events.mid(i + 1, end < 0 ? -1 : end - i - 1);
        // Cancel, escape and disconnect each end the export, so such a row is checked afterwards.
        // In the others the expected SavingFiles exists only while the export runs: "clear"
        // becomes "clear check cancel".
        if (!during.contains(QStringLiteral("cancel")) &&
            !during.contains(QStringLiteral("escape")) &&
            !during.contains(QStringLiteral("disconnect")))
            during << QStringLiteral("check") << QStringLiteral("cancel");
        bench.exportWith([&run, during] {
            for (const QString& event : during)
                run(event);
        });
        QVERIFY(!bench.exporter.isRunning());
        i = end < 0 ? events.size() : end;
    }
    if (QTest::currentTestFailed())
        return;
    // A row checked during its export has since been cancelled back to Index, and a second
    // comparison would fail against its SavingFiles stack.
    if (!checked)
        verify();
    // No row's export ever gets its recording, so however it ended, not even a partial file may be
    // left in the folder.
    QVERIFY(QDir(bench.folder.path()).entryList(QDir::Files).isEmpty());
}

void ScreenFlowTest::selectionClearedByAFreshIndex()
{
    ScriptedSession session;
    DataEntryPresenter presenter;
    ScreenFlow flow;
    flow.setDevice(&session);
    flow.setPresenter(&presenter);
    FieldDataEntry recording(Stamp, 0x1000, false);

    session.setConnected(true);
    emit session.hasAllHeadersChanged(false);
    presenter.setDataEntry(&recording);
    // Both refresh signals, done and failed, keep the selection. The same signals with false clear
    // it, first on success and then, with the recording selected anew, on failure.
    emit session.hasAllHeadersChanged(true);
    emit session.headersFailed(true);
    QCOMPARE(presenter.dataEntry(), &recording);
    emit session.hasAllHeadersChanged(false);
    QCOMPARE(presenter.dataEntry(), nullptr);

    presenter.setDataEntry(&recording);
    emit session.headersFailed(false);
    QCOMPARE(presenter.dataEntry(), nullptr);
}

// Each time Diagnostics comes to the top the meter is asked, also when a view above it closes.
void ScreenFlowTest::diagnosticsAsksEachVisit()
{
    ScriptedSession session;
    DeviceStatus statusRequest;
    ScreenFlow flow;
    flow.setDevice(&session);
    flow.setStatusRequest(&statusRequest);
    // Empties the queue and counts the status requests in it; other messages are dropped. Each
    // call therefore tells what was asked since the call before.
    auto asked = [&session, &statusRequest] {
        int count = 0;
        while (Message* message = session.takePendingPacket())
            count += message == &statusRequest ? 1 : 0;
        return count;
    };
    session.setConnected(true);
    emit session.hasAllHeadersChanged(false);
    QCOMPARE(asked(), 0);

    flow.openDiagnostics();
    QCOMPARE(asked(), 1);
    emit statusRequest.received();
    QCOMPARE(flow.diagnosticsState(), ScreenFlow::Answered);
    emit session.hasAllHeadersChanged(true); // a refresh leaves the view and its answer alone
    QCOMPARE(asked(), 0);
    QCOMPARE(flow.diagnosticsState(), ScreenFlow::Answered);
    // Covering Diagnostics asks nothing; uncovering it asks once and resets the state. Closing
    // Diagnostics itself asks nothing, since Index comes to the top.
    flow.openClearDevice();
    QCOMPARE(asked(), 0);
    flow.closeView();
    QCOMPARE(asked(), 1);
    QCOMPARE(flow.diagnosticsState(), ScreenFlow::Asking);
    flow.closeView();
    QCOMPARE(asked(), 0);
}

// What the window's keys and buttons find, and what they send to the meter, in each state: the
// events are those of transitions(); "exporting" runs the rest of the row while a folder export
// runs.
void ScreenFlowTest::windowControls_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("escape");        // Escape does something
    QTest::addColumn<bool>("archiveButton"); // the header's Archive button shows
    QTest::addColumn<QString>("sent");       // the requests the meter was sent, in order

    // An empty "sent" means that none of the three requests may be queued, so the rows where a
    // request is refused check that as well.
    const auto row = [](const char* name, const char* events, bool escape, bool archiveButton,
                        const char* sent = "") {
        QTest::newRow(name) << QString::fromLatin1(events).split(QLatin1Char(' '),
                                                                 Qt::SkipEmptyParts)
                            << escape << archiveButton << QString::fromLatin1(sent);
    };
    // Not Connected has an archive button of its own.
    row("no meter", "", false, false);
    row("loading", "connect", false, true);
    row("index", "connect headers", false, true);
    row("malfunction", "connect headersFailed", false, true);
    row("diagnostics", "connect headers diagnostics", true, false, "DeviceStatus");
    row("erase confirmation", "connect headers clear", true, false);
    row("archive", "connect headers archive", false, false);
    row("exporting", "connect headers exporting", true, false);
    row("restart", "connect headers restart", false, true, "Reset");
    row("restart while loading", "connect restart", false, true, "Reset");
    // This ends on NotConnected, so the header's button is gone, whereas a restart from the index
    // or while loading keeps the view and the button.
    row("restart from the malfunction", "connect headersFailed restart", false, false, "Reset");
    row("no restart without a meter", "restart", false, false);
    row("no restart while exporting", "connect headers exporting restart", true, false);
    row("erase now", "connect headers clear eraseNow", false, true, "Erase");
    row("no erase now off the confirmation", "connect headers eraseNow", false, true);
    // The archive lacks nothing it could read: the keeper refuses, nothing is erased and the
    // confirmation stays.
    row("archive then erase, refused", "connect headers clear archiveThenErase", true, false);
}

void ScreenFlowTest::windowControls()
{
    QFETCH(QStringList, events);
    QFETCH(bool, escape);
    QFETCH(bool, archiveButton);
    QFETCH(QString, sent);

    FlowBench bench;
    QVERIFY(bench.folder.isValid());
    ScreenFlow& flow = bench.flow;
    // Spies record from their creation, so both must exist before the first event is run.
    QSignalSpy restarting(&flow, &ScreenFlow::meterRestarting);
    QSignalSpy escapeChanges(&flow, &ScreenFlow::escapeAvailableChanged);

    QStringList requests;
    auto check = [&] {
        // The window's requests; the session's own walk and the export's reads are not.
        while (Message* message = bench.session.takePendingPacket()) {
            // The text compared is the class name from the meta-object, so renaming one of these
            // three classes means changing the table too. The list outlives a call to check(), as
            // messages are taken from the queue for good.
            if (message == &bench.statusRequest || message == &bench.reset ||
                message == &bench.erase)
                requests << QString::fromLatin1(message->metaObject()->className());
        }
        QCOMPARE(flow.isEscapeAvailable(), escape);
        QCOMPARE(flow.property("escapeAvailable").toBool(), escape);
        QCOMPARE(flow.isArchiveButtonShown(), archiveButton);
        QCOMPARE(requests.join(QLatin1Char(' ')), sent);
        // The restart is announced once for each Reset queued, and not at all when it was refused.
        QCOMPARE(restarting.count(), requests.count(QStringLiteral("Reset")));
    };
    auto run = [&](const QString& event) {
        if (!bench.run(event))
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    };

    // "exporting" splits the row: in "connect headers exporting restart" it is at 2, so two events
    // run first and restart runs during the export. Without it the index is -1 and all the events
    // run here.
    const int exporting = events.indexOf(QStringLiteral("exporting"));
    for (const QString& event : events.mid(0, exporting < 0 ? events.size() : exporting))
        run(event);
    if (exporting < 0) {
        check();
        // The bench starts with Escape unavailable, so a row that ends with it available must have
        // announced the change; a binding in the window would otherwise keep the old value.
        if (escape)
            QVERIFY(!escapeChanges.isEmpty());
        // Escape changes the view exactly where it is said to do something.
        const QList<View> before = flow.stack();
        flow.escape();
        QCOMPARE(flow.stack() != before, escape);
        return;
    }
    bool checked = false;
    bench.exportWith([&] {
        for (const QString& event : events.mid(exporting + 1))
            run(event);
        check();
        checked = true;
        flow.escape(); // cancels the export
    });
    // Without this a row would pass unchecked if the export ended before its events were run.
    QVERIFY(checked);
    QVERIFY(!bench.exporter.isRunning());
    QCOMPARE(flow.view(), View::Index);
    QVERIFY(!flow.isEscapeAvailable());
}

// While connected, the index is read again in place at the flow's interval: a walk that failed
// is sent again.
void ScreenFlowTest::indexRefreshedWhileConnected()
{
    ScriptedSession session;
    ScreenFlow flow;
    // Set before the device is given and connected, so the refresh already runs at the short
    // interval when the link comes up.
    flow.setIndexRefreshInterval(20);
    QCOMPARE(flow.indexRefreshInterval(), 20);
    flow.setDevice(&session);
    session.setConnected(true);
    FetchDataEntries* catalogue = session.catalogue();
    QVERIFY(catalogue);
    // Takes out what connecting queued, so that the catalogue found in the queue further down can
    // only be there because it was sent again.
    while (session.takePendingPacket()) {
    }
    // Fails the walk by hand, as no worker does. QTRY_VERIFY then runs the event loop, which the
    // flow needs to act at its interval, until the failure is cleared by a new sending.
    catalogue->onReceiveFailed(Message::Timeout, &session);
    QVERIFY(catalogue->hasFailed());
    QTRY_VERIFY(!catalogue->hasFailed());
    QCOMPARE(session.takePendingPacket(), catalogue);

    // The same failure without a link: the wait lets the event loop run, and the walk must stay
    // failed and the queue empty.
    session.setConnected(false);
    catalogue->onReceiveFailed(Message::Timeout, &session);
    QTest::qWait(100);
    QVERIFY(catalogue->hasFailed());
    QCOMPARE(session.takePendingPacket(), nullptr);
}

// Close: the window goes only after the session's worker has ended, and the copy exporters with
// it; a session that does not run has nothing to wait for.
void ScreenFlowTest::closeWaitsForTheSession()
{
    ScriptedSession session;
    TabSeparatedExporter tsv;
    ScreenFlow flow;
    flow.setDevice(&session);
    flow.setCopyExporters({&tsv});
    QCOMPARE(flow.copyExporters(), QList<QObject*>{&tsv});
    QSignalSpy closing(&flow, &ScreenFlow::closeWindow);

    session.start();
    // The session now has a real worker, and the copy exporter is running too, without the test
    // having started it.
    QVERIFY(session.isRunning());
    QVERIFY(tsv.isRunning());
    flow.closeProgram();
    // wait() counts signals that arrive while it runs, so closeWindow has to come later through
    // the event loop. Sent from within closeProgram() it would be missed here, and the window
    // would go while the worker still ran.
    QVERIFY(closing.wait(5000));
    QCOMPARE(closing.count(), 1);
    QVERIFY(session.isFinished());
    // The exporter is given time to end, whereas the session must already have finished when the
    // signal came.
    QVERIFY(tsv.wait(5000));

    // Nothing runs any more, so the signal must come during the call itself: the count is 2 with
    // no event loop in between.
    flow.closeProgram();
    QCOMPARE(closing.count(), 2);
}

// Supplies main() with an application object, which the timers and event loops in these tests
// need.
QTEST_MAIN(ScreenFlowTest)
#include "tst_screenflow.moc"

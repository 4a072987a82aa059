// SPDX-License-Identifier: GPL-3.0-or-later
// The Diagnostics view: the meter's identity, versions, battery and memory state and the copy for
// the clipboard; a meter that does not answer, also while the view closes; and the daily refresh
// of the index, which leaves the view, the selection and (when it fails) the index as they are.
// The run's meter stalls while a stall file exists and records when a record file appears.

#include "ScreenDriver.h"
#include "ScreenTest.h"

#include "Device.h"
#include "korvane_build.h"
#include "korvane_revision.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// The battery voltage as the diagnostics view shows it: the virtual meter's raw reading (its
// option battery=RAW, 990 unless set) is RAW / 1023 * 3.3 * 1.22 volts.
QString expectedBattery()
{
    int raw = 990;
    for (const QString& item : ScreenTest::simulatorSetting().split(QLatin1Char(',')))
        if (item.trimmed().startsWith(QLatin1String("battery=")))
            raw = item.trimmed().mid(8).toInt();
    return QString::number(raw / 1023.0 * 3.3 * 122 / 100, 'f', 2) + QLatin1Char('V');
}

// The file that stalls the virtual meter while it exists (its option stall-file=PATH).
QString simulatorStallFile()
{
    return ScreenTest::simulatorPath(QStringLiteral("stall-file"));
}

QString simulatorRecordFile()
{
    return ScreenTest::simulatorPath(QStringLiteral("record-file"));
}

} // namespace

class DiagnosticsViewTest : public ScreenTest
{
    Q_OBJECT

public:
    using ScreenTest::ScreenTest;

private slots:
    void showsDiagnostics();
    void refreshKeepsSelectionAndView();
    void diagnosticsSaysWhenTheMeterDoesNotAnswer();
    void closesDiagnosticsWhileTheMeterStalls();
    void failedRefreshKeepsTheIndex();
    void closeEndsProgram() { closeWindow(); }
};

void DiagnosticsViewTest::showsDiagnostics()
{
    QVERIFY(waitForIndex());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 3);
    // The footer's link does nothing while the view is open.
    QVERIFY(!ScreenDriver::isEnabled(m_driver->item(QStringLiteral("deviceStatusArea"))));

    auto value = [this](const char* name) {
        return m_driver->viewProperty(QString::fromLatin1(name), "text").toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value("batteryValue"), expectedBattery(), UiTimeout);
    QCOMPARE(value("barcodeValue"), DemoBarcode);
    QCOMPARE(value("databaseValue"), DemoDatabaseId);
    QCOMPARE(value("bootloaderValue"), DemoBootloader);
    QCOMPARE(value("firmwareValue"), DemoFirmware);
    QCOMPARE(value("memoryValue"), QStringLiteral("Enabled"));
    m_driver->screenshot(QStringLiteral("diagnostics"));

    const QString deviceId =
        device()->property("deviceID").value<QObject*>()->property("id").toString();
    QCOMPARE(deviceId.size(), 16);
    const QString expected = QStringLiteral("Korvane Communicator " KORVANE_VERSION "\n"
                                            "Build ID:    %1\n"
                                            "\n"
                                            "Device ID:   %2\n"
                                            "Database ID: 1000042\n"
                                            "Barcode:     4711023\n"
                                            "Bootloader:  v1.2.0\n"
                                            "Firmware:    v3.1.0")
                                 .arg(QStringLiteral(KORVANE_SOURCE_REVISION), deviceId);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("copyButton")));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), expected, UiTimeout);
    QVERIFY(waitForNotification(QStringLiteral("Copied to Clipboard")));

    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->stackDepth(), 2);
}

// The daily refresh of the index, made to come at once: the index changes in place, the
// selected recording stays selected (and highlighted, where a new recording pushes it down) and
// the view on top (Diagnostics) stays open. Where the run's meter can be made to record, it
// takes a new recording before the refresh, which then joins the index at the top.
void DiagnosticsViewTest::refreshKeepsSelectionAndView()
{
    QVERIFY(waitForIndex());
    const int row = 1;
    QVERIFY(selectRow(row));
    QObject* selected = entries().at(row);
    QTRY_COMPARE_WITH_TIMEOUT(presenter()->property("dataEntry").value<QObject*>(), selected,
                              UiTimeout);
    const QString recordFile = simulatorRecordFile();
    QFile record(recordFile);
    if (!recordFile.isEmpty()) {
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.close();
    }
    const int added = recordFile.isEmpty() ? 0 : 1;
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    // The meter records on the next request it gets: the view's status request.
    if (added)
        QTRY_VERIFY_WITH_TIMEOUT(!record.exists(), UiTimeout);
    const QList<QObject*> before = entries();

    QSignalSpy headers(device(), SIGNAL(hasAllHeadersChanged(bool)));
    QObject* window = m_driver->window();
    const QVariant daily = window->property("indexRefreshInterval");
    QCOMPARE(daily.toInt(), 86400000);
    QVERIFY(window->setProperty("indexRefreshInterval", 300));
    QTRY_VERIFY_WITH_TIMEOUT(!headers.isEmpty(), ConnectTimeout);
    QVERIFY(window->setProperty("indexRefreshInterval", daily));
    QTest::qWait(500); // what the refresh's signals set off has happened
    for (const QList<QVariant>& arguments : qAsConst(headers))
        QVERIFY2(arguments.first().toBool(), "a refresh announced a fresh index");

    QCOMPARE(m_driver->currentViewName(), QStringLiteral("diagnosticsView"));
    QCOMPARE(m_driver->stackDepth(), 3);
    const QList<QObject*> after = entries();
    QCOMPARE(after.size(), before.size() + added);
    QCOMPARE(after.mid(added), before);
    QCOMPARE(presenter()->property("dataEntry").value<QObject*>(), selected);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "currentIndex").toInt(),
             row + added);
    QVERIFY(m_driver->isViewItemVisible(QStringLiteral("fieldPane")));
    if (added)
        m_driver->screenshot(QStringLiteral("refresh-new-recording"));
}

// Each visit of the Diagnostics view shows only what the meter answers to that visit: after a
// visit that got the battery and memory state, a visit that gets no answer shows no values
// (not the last visit's) and says that the meter did not answer.
void DiagnosticsViewTest::diagnosticsSaysWhenTheMeterDoesNotAnswer()
{
    const QString stallFile = simulatorStallFile();
    QVERIFY2(!stallFile.isEmpty(), "the run's meter has no stall file");
    QVERIFY(waitForIndex());
    auto text = [this](const char* name) {
        return m_driver->viewProperty(QString::fromLatin1(name), "text").toString();
    };
    const QString none = QStringLiteral("\u2014");

    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(text("batteryValue"), expectedBattery(), UiTimeout);
    QCOMPARE(text("memoryValue"), QStringLiteral("Enabled"));
    QCOMPARE(text("statusNote"), QString());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));

    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QCOMPARE(text("batteryValue"), none);
    QCOMPARE(text("memoryValue"), none);
    QCOMPARE(text("statusNote"), QStringLiteral("Asking the meter\u2026"));
    // Five one-second intervals, and then some.
    QTRY_COMPARE_WITH_TIMEOUT(text("statusNote"), QStringLiteral("No answer from the meter"),
                              15000);
    QCOMPARE(text("batteryValue"), none);
    QCOMPARE(text("memoryValue"), none);
    m_driver->screenshot(QStringLiteral("diagnostics-no-answer"));
    QVERIFY(stall.remove());
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
}

// The meter stops answering while the Diagnostics view asks for its status, and the view is
// closed before the request times out: the link finishes with the request after the view has
// gone, and the program goes on (a request owned by the view was freed under the link).
void DiagnosticsViewTest::closesDiagnosticsWhileTheMeterStalls()
{
    const QString stallFile = simulatorStallFile();
    QVERIFY2(!stallFile.isEmpty(), "the run's meter has no stall file");
    QVERIFY(waitForIndex());
    auto* link = qobject_cast<Device*>(device());
    QVERIFY(link);
    int failed = 0;
    connect(
        link, &Device::receiveFailed, this, [&failed] { ++failed; }, Qt::QueuedConnection);

    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    const QPointer<QQuickItem> view = m_driver->currentView();
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), UiTimeout); // the view is gone
    QCOMPARE(failed, 0);                                // while the request is still out
    // Five one-second intervals, and then some.
    QTRY_VERIFY_WITH_TIMEOUT(failed > 0, 15000);

    // The meter answers again, and so does the next status request.
    QVERIFY(stall.remove());
    QVERIFY(m_driver->clickWindowItem(QStringLiteral("deviceStatusArea")));
    QVERIFY(waitForView(QStringLiteral("diagnosticsView"), UiTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(m_driver->viewProperty(QStringLiteral("batteryValue"), "text"),
                              QVariant(expectedBattery()), LoadTimeout);
    QVERIFY(m_driver->clickViewItem(QStringLiteral("backButton")));
    QVERIFY(waitForView(QStringLiteral("dataView"), UiTimeout));
}

// The refresh of the index fails (the meter stops answering in the middle of it): the index
// the user sees stays as it was, and no malfunction notice replaces it.
void DiagnosticsViewTest::failedRefreshKeepsTheIndex()
{
    const QString stallFile = simulatorStallFile();
    QVERIFY2(!stallFile.isEmpty(), "the run's meter has no stall file");
    QVERIFY(waitForIndex());
    const QList<QObject*> before = entries();
    QVERIFY(!before.isEmpty());

    QSignalSpy failed(device(), SIGNAL(headersFailed(bool)));
    QFile stall(stallFile);
    QVERIFY(stall.open(QIODevice::WriteOnly));
    stall.close();
    QObject* window = m_driver->window();
    const QVariant daily = window->property("indexRefreshInterval");
    QVERIFY(window->setProperty("indexRefreshInterval", 300));
    // Five one-second intervals without an answer, and then some.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 15000);
    QVERIFY(window->setProperty("indexRefreshInterval", daily));
    QVERIFY(stall.remove());
    QCOMPARE(failed.first().first().toBool(), true);
    QTest::qWait(500);

    QCOMPARE(m_driver->currentViewName(), QStringLiteral("dataView"));
    QCOMPARE(m_driver->stackDepth(), 2);
    QCOMPARE(entries(), before);
    QCOMPARE(m_driver->viewProperty(QStringLiteral("indexList"), "count").toInt(), before.size());
    m_driver->screenshot(QStringLiteral("failed-refresh"));
}

int main(int argc, char** argv)
{
    return ScreenTest::run(argc, argv,
                           [](ScreenDriver* driver) { return new DiagnosticsViewTest(driver); });
}

#include "tst_diagnosticsview.moc"

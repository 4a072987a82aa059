// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program attached to and detached from its meter hundreds of times, with the live
// view running in each attachment: afterwards the program holds no more threads, open files and
// resident memory than after the first few cycles.
//
// The program is the real one (KorvaneApplication, the main document, the demo virtual meter)
// in a real window. The meter's cable is a plug file (the simulator's plug-file option): the
// test creates the file to plug the meter in and deletes it to pull the cable, so every cycle
// waits for what the program does, never for a clock. A cycle:
//   plugged in -> Loading Index -> the Data view; the newest recording (the one the meter is
//   still writing) selected, read, and read again by the live view's own reload timer, the chart
//   showing the reload -> cable pulled -> the Not Connected view.
//
// The live view reloads the shown recording on a 1 s timer of its own; the test sets that
// timer to LiveTickMs. The reload is the same (the view's timer, its handler, the read from the
// meter, the chart); only sooner. With the program's own second, a cycle takes 2.3 s (500 cycles:
// 19 minutes); with 100 ms, about 1 s, of which the rest is the program's own pace: the link's
// 500 ms look for a meter after it has gone, and the view stack's 300-400 ms slides.
//
// KORVANE_SOAK_CYCLES sets the number of cycles (default 500, 50 under AddressSanitizer, where
// resident memory is not compared either: the sanitizer's quarantine holds freed memory).

#include "ScreenDriver.h"

#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "GraphSeries.h"
#include "KorvaneApplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_SOAK_ASAN 1
#endif
#endif

namespace {

#ifdef KORVANE_SOAK_ASAN
constexpr bool UnderAddressSanitizer = true;
constexpr int DefaultCycles = 50;
#else
constexpr bool UnderAddressSanitizer = false;
constexpr int DefaultCycles = 500;
#endif
// Cycles before the baseline is taken: the QML components of every view are compiled, the
// caches and pools filled, the window's buffers allocated.
constexpr int WarmUpCycles = 25;

// The live view's reload interval during the soak, in milliseconds.
constexpr int LiveTickMs = 100;

// Bounds of the waits, in milliseconds.
constexpr int ConnectTimeout = 30000; // handshake and the whole index walk
constexpr int LoadTimeout = 15000;    // the recording read, and read again by the live view
constexpr int UiTimeout = 5000;       // a view change, a click's effect
constexpr int ClickTakenMs = 2000;    // a click on a row until the recording shown changes
constexpr int MaximumClicks = 3;

// The program's reports of a pulled cable: the live view's read that meets it. Each cycle brings
// a pair; they are counted, not printed (a thousand lines would bury the figures, and QtTest
// stops printing anything after 2000 messages).
QtMessageHandler forwardTo = nullptr;
int cableReports = 0;

bool isCableReport(const QString& message)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(Writing to|Reading from) the virtual meter failed: it left the bus|"
                       "^Reading the data entry at 0x[0-9a-f]+ failed"));
    return pattern.match(message).hasMatch();
}

void countCableReports(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && isCableReport(message)) {
        ++cableReports;
        return;
    }
    if (forwardTo)
        forwardTo(type, context, message);
}

// What the process holds, from /proc/self.
struct Usage
{
    int threads = 0;
    int fileDescriptors = 0;
    qint64 residentKiB = 0;
};

int entriesIn(const QString& folder)
{
    // The listing's own descriptor is among those of /proc/self/fd, at every measurement alike.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

Usage measureUsage()
{
    Usage usage;
    usage.threads = entriesIn(QStringLiteral("/proc/self/task"));
    usage.fileDescriptors = entriesIn(QStringLiteral("/proc/self/fd"));
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                usage.residentKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return usage;
}

// The limit a count may reach: 10 % above the baseline, rounded down, but at least one more
// than the baseline. Threads and descriptors are small numbers (10 % of 15 threads is 1.5), and
// a pool thread that idles out or a descriptor that a lazily loaded plugin keeps may come and go
// by one between two measurements.
int countLimit(int baseline)
{
    return baseline + qMax(baseline / 10, 1);
}

// Resident memory may grow by 10 % of the baseline.
qint64 residentLimit(qint64 baselineKiB)
{
    return baselineKiB + baselineKiB / 10;
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

public:
    SoakTest(ScreenDriver* driver, const QString& cable) : m_driver(driver), m_cable(cable) {}

private slots:
    void initTestCase();
    void attachAndDetach();

private:
    QObject* device() const { return m_driver->find(QStringLiteral("device")); }
    void setPluggedIn(bool pluggedIn);
    bool waitForView(const QString& name, int timeout);
    // The view names of the running cycle, for messages.
    QString cycleHistory() const;
    bool selectRow(int index);
    // What the clicks on the newest row did, for a failure's message.
    QString clickReport(int clicks, int shownChanges) const;
    // One attachment and detachment; the test fails (with the cycle's views) if it goes wrong.
    void runCycle(int cycle);

    ScreenDriver* m_driver;
    const QString m_cable;
    int m_cycleHistoryStart = 0;
    int m_repeatedClicks = 0;
};

void SoakTest::initTestCase()
{
    // QtTest installs its own message handler when the run starts; this one goes in front of it.
    ScreenDriver::installMessageHandler();
    forwardTo = qInstallMessageHandler(countCableReports);
    // The program's own console lines, a handful each cycle.
    QLoggingCategory::setFilterRules(QStringLiteral("qml.debug=false\nqml.info=false"));
    QVERIFY2(m_driver->window(), "the main document made no window");
    QVERIFY(m_driver->viewStack());
    QVERIFY(QTest::qWaitForWindowExposed(m_driver->window(), UiTimeout));
    QVERIFY(!QFile::exists(m_cable));
    QVERIFY(waitForView(QStringLiteral("notConnectedView"), UiTimeout));
}

void SoakTest::setPluggedIn(bool pluggedIn)
{
    QFile plug(m_cable);
    if (pluggedIn)
        QVERIFY2(plug.open(QIODevice::WriteOnly), qPrintable(plug.errorString()));
    else
        QVERIFY2(plug.remove(), qPrintable(plug.errorString()));
}

bool SoakTest::waitForView(const QString& name, int timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        if (m_driver->currentViewName() == name && !m_driver->stackBusy())
            return true;
        QTest::qWait(5);
    }
    return false;
}

QString SoakTest::cycleHistory() const
{
    return m_driver->viewHistory().mid(m_cycleHistoryStart).join(QLatin1Char(' '));
}

QString SoakTest::clickReport(int clicks, int shownChanges) const
{
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    return QStringLiteral(": %1 clicks on the newest row changed the recording shown %2 times; "
                          "row %3 is current; views: %4")
        .arg(clicks)
        .arg(shownChanges)
        .arg(list ? list->property("currentIndex").toInt() : -1)
        .arg(cycleHistory());
}

bool SoakTest::selectRow(int index)
{
    QQuickItem* list = m_driver->viewItem(QStringLiteral("indexList"));
    if (!list)
        return false;
    // ListView.Contain: scroll just enough to show the row whole.
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 4));
    QMetaObject::invokeMethod(list, "forceLayout");
    return m_driver->click(m_driver->item(QStringLiteral("indexRow%1").arg(index), list));
}

void SoakTest::runCycle(int cycle)
{
    const QString where = QStringLiteral("cycle %1").arg(cycle);
    m_cycleHistoryStart = m_driver->viewHistory().size();

    setPluggedIn(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(waitForView(QStringLiteral("dataView"), ConnectTimeout),
             qPrintable(where + QStringLiteral(": no Data view; views: ") + cycleHistory()));
    QVERIFY2(
        m_driver->viewHistory()
            .mid(m_cycleHistoryStart)
            .contains(QStringLiteral("loadingHeadersView")),
        qPrintable(where + QStringLiteral(": no Loading Index view; views: ") + cycleHistory()));

    // The newest recording, which the meter is still writing.
    const QList<QObject*> entries = device()->property("dataEntries").value<QList<QObject*>>();
    QVERIFY2(!entries.isEmpty(), qPrintable(where));
    auto* newest = qobject_cast<FieldDataEntry*>(entries.first());
    QVERIFY2(newest, qPrintable(where + QStringLiteral(": the newest recording is no field one")));
    QSignalSpy loaded(newest, &DataEntry::loaded);
    QObject* presenter = m_driver->find(QStringLiteral("presenter"));
    QVERIFY2(presenter, qPrintable(where));
    QSignalSpy shown(presenter, SIGNAL(dataEntryChanged()));
    // On a machine loaded far beyond a user's, a synthetic click on a still, enabled row was
    // seen now and then to select nothing (under AddressSanitizer, with every core taken). The
    // soak is about the attachments, so such a click is made again, as a person would, and
    // counted in the summary.
    int clicks = 0;
    while (clicks < MaximumClicks) {
        if (clicks > 0)
            ++m_repeatedClicks;
        ++clicks;
        QVERIFY2(selectRow(0), qPrintable(where + QStringLiteral(": cannot click the newest row")));
        if (QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, ClickTakenMs))
            break;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(m_driver->isViewItemVisible(QStringLiteral("fieldPane")),
                              qPrintable(where + clickReport(clicks, shown.count())), UiTimeout);
    QObject* reloadTimer =
        m_driver->find(QStringLiteral("liveReloadTimer"), m_driver->currentView());
    QVERIFY2(reloadTimer, qPrintable(where));
    QVERIFY2(reloadTimer->property("running").toBool(),
             qPrintable(where + QStringLiteral(": the live view does not run")));
    reloadTimer->setProperty("interval", LiveTickMs);
    QSignalSpy ticks(reloadTimer, SIGNAL(triggered()));

    // Read once on selection, then again on a tick of the live view: only its timer reads the
    // shown recording a second time.
    QTRY_VERIFY2_WITH_TIMEOUT(
        ticks.count() > 0 && loaded.count() >= 2,
        qPrintable(where +
                   QStringLiteral(": %1 ticks, %2 reads").arg(ticks.count()).arg(loaded.count())),
        LoadTimeout);
    auto* exposure = qobject_cast<GraphSeries*>(
        m_driver->find(QStringLiteral("exposureSeries"), m_driver->currentView()));
    QVERIFY2(exposure, qPrintable(where));
    // The chart shows the reloaded recording: a staircase of two vertices per step.
    QTRY_COMPARE_WITH_TIMEOUT(exposure->vertices().size(), 2 * (newest->fieldReadings().size() - 1),
                              UiTimeout);

    setPluggedIn(false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(
        waitForView(QStringLiteral("notConnectedView"), ConnectTimeout),
        qPrintable(where + QStringLiteral(": no Not Connected view; views: ") + cycleHistory()));
    QCOMPARE(m_driver->stackDepth(), 1);

    const QStringList warnings = m_driver->takeWarnings();
    QVERIFY2(warnings.isEmpty(),
             qPrintable(where + QStringLiteral(": ") + warnings.join(QLatin1Char('\n'))));
}

void SoakTest::attachAndDetach()
{
    int cycles = DefaultCycles;
    if (qEnvironmentVariableIsSet("KORVANE_SOAK_CYCLES")) {
        bool ok = false;
        cycles = qEnvironmentVariable("KORVANE_SOAK_CYCLES").toInt(&ok);
        QVERIFY2(ok && cycles >= 2,
                 qPrintable(QStringLiteral("KORVANE_SOAK_CYCLES must be a whole number of at least "
                                           "2, not '%1'")
                                .arg(qEnvironmentVariable("KORVANE_SOAK_CYCLES"))));
    }
    // Short runs take the baseline half-way.
    const int warmUp = qMin(WarmUpCycles, cycles / 2);

    QElapsedTimer clock;
    clock.start();
    qint64 slowestMs = 0;
    Usage baseline;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const qint64 started = clock.elapsed();
        runCycle(cycle);
        if (QTest::currentTestFailed())
            return;
        slowestMs = qMax(slowestMs, clock.elapsed() - started);
        if (cycle == warmUp)
            baseline = measureUsage();
    }
    const Usage final = measureUsage();
    const double seconds = clock.elapsed() / 1000.0;

    qInfo("Soak: %d cycles in %.1f s (%.0f ms a cycle, the slowest %lld ms); baseline after "
          "cycle %d; %d reports of the pulled cable; clicks made again: %d",
          cycles, seconds, 1000 * seconds / cycles, slowestMs, warmUp, cableReports,
          m_repeatedClicks);
    qInfo("Soak: threads %d -> %d, file descriptors %d -> %d, resident memory %lld -> %lld KiB%s",
          baseline.threads, final.threads, baseline.fileDescriptors, final.fileDescriptors,
          baseline.residentKiB, final.residentKiB,
          UnderAddressSanitizer ? " (not compared under AddressSanitizer)" : "");

    QVERIFY2(baseline.threads > 0 && baseline.fileDescriptors > 0,
             "no entries in /proc/self/task or /proc/self/fd");
    QVERIFY2(
        final.threads <= countLimit(baseline.threads),
        qPrintable(
            QStringLiteral("threads grew from %1 to %2").arg(baseline.threads).arg(final.threads)));
    QVERIFY2(final.fileDescriptors <= countLimit(baseline.fileDescriptors),
             qPrintable(QStringLiteral("open file descriptors grew from %1 to %2")
                            .arg(baseline.fileDescriptors)
                            .arg(final.fileDescriptors)));
    if (!UnderAddressSanitizer) {
        QVERIFY2(baseline.residentKiB > 0, "no VmRSS in /proc/self/status");
        QVERIFY2(final.residentKiB <= residentLimit(baseline.residentKiB),
                 qPrintable(QStringLiteral("resident memory grew from %1 KiB to %2 KiB")
                                .arg(baseline.residentKiB)
                                .arg(final.residentKiB)));
    }
}

int main(int argc, char** argv)
{
    // The meter's cable: a file in a folder of this run's own, missing at the start. The meter
    // is the demo one unless KORVANE_SIMULATOR names another.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        QTextStream(stderr) << "FAIL: no temporary folder for the plug file\n";
        return 1;
    }
    const QString cable = folder.filePath(QStringLiteral("meter-plugged"));
    const QString meter = qEnvironmentVariable("KORVANE_SIMULATOR", QStringLiteral("demo"));
    qputenv("KORVANE_SIMULATOR", (meter + QStringLiteral(",plug-file=") + cable).toLocal8Bit());
    // QtTest ends a test function after 5 minutes; the soak takes longer, and every one of its
    // waits has a bound of its own (CTest's time-out covers the whole run).
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");

    KorvaneApplication application(argc, argv);
    application.loadMainWindow();
    // Watching from the start; no pictures of the thousands of views.
    ScreenDriver driver(&application.engine(), QString());
    SoakTest test(&driver, cable);

    int failures = 0;
    QTimer::singleShot(0, &application, [&] {
        failures = QTest::qExec(&test, argc, argv);
        application.exit(failures == 0 ? 0 : 1);
    });
    const int exitCode = application.exec();
    return failures != 0 ? 1 : exitCode;
}

#include "tst_soak.moc"

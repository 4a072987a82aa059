// SPDX-License-Identifier: GPL-3.0-or-later
// The helpers behind which the programs reach the operating system, on this system's side.

#include "LocalTime.h"
#include "Terminal.h"
#include "TerminationWatcher.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void localTimeMatchesQDateTime_data();
    void localTimeMatchesQDateTime();
    void localTimeFollowsTheZoneOnceReadAgain();
    void terminalIsOnlyATerminal();
    void terminationQuitsTheEventLoop();
    void terminationLeftToTheProgram();
    void secondWatcherWatchesNothing();
    void watcherLeavesTheCallersChoice_data();
    void watcherLeavesTheCallersChoice();
    void signalKeepsErrno();
};

namespace {

// Counts the signals it catches; stands for a handler the program had before the watcher.
volatile std::sig_atomic_t caughtBefore = 0;

void countSignal(int)
{
    caughtBefore = caughtBefore + 1;
}

// The handler that signalNumber has now.
void (*currentHandler(int signalNumber))(int)
{
    struct sigaction action = {};
    ::sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}

} // namespace

void PlatformTest::localTimeMatchesQDateTime_data()
{
    // The tests run in Europe/Berlin: CET (+1) in winter, CEST (+2) from the last Sunday of March
    // 01:00 UTC to the last Sunday of October 01:00 UTC.
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("epoch") << qint64(0);
    QTest::newRow("winter")
        << QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("last second of winter time")
        << QDateTime(QDate(2024, 3, 31), QTime(0, 59, 59), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("first second of summer time")
        << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("summer, across midnight")
        << QDateTime(QDate(2024, 7, 1), QTime(22, 30), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("the hour that repeats")
        << QDateTime(QDate(2024, 10, 27), QTime(1, 30), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("leap day")
        << QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
    QTest::newRow("end of 2037")
        << QDateTime(QDate(2037, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
}

void PlatformTest::localTimeMatchesQDateTime()
{
    QFETCH(qint64, seconds);
    LocalTime::readZone();
    std::tm local = {};
    QVERIFY(LocalTime::fromSeconds(std::time_t(seconds), &local));
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
    const QDateTime actual(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                           QTime(local.tm_hour, local.tm_min, local.tm_sec), Qt::UTC);
    QCOMPARE(actual.toString(Qt::ISODate),
             QDateTime(expected.date(), expected.time(), Qt::UTC).toString(Qt::ISODate));
    QCOMPARE(local.tm_isdst > 0, expected.isDaylightTime());
}

void PlatformTest::localTimeFollowsTheZoneOnceReadAgain()
{
    const QByteArray zone = qgetenv("TZ");
    const std::time_t noon =
        std::time_t(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
    std::tm local = {};

    qputenv("TZ", "UTC");
    LocalTime::readZone();
    const bool utc = LocalTime::fromSeconds(noon, &local) && local.tm_hour == 12;
    qputenv("TZ", "Asia/Tokyo");
    LocalTime::readZone();
    const bool tokyo = LocalTime::fromSeconds(noon, &local) && local.tm_hour == 21;

    qputenv("TZ", zone);
    LocalTime::readZone();
    QVERIFY(utc);
    QVERIFY(tokyo);
}

void PlatformTest::terminalIsOnlyATerminal()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> regular(
        std::fopen(qPrintable(file.fileName()), "w"), &std::fclose);
    QVERIFY(regular);
    QVERIFY(!Terminal::isTerminal(regular.get()));

    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::fdopen(pipeEnds[1], "w"), &std::fclose);
    ::close(pipeEnds[0]);
    QVERIFY(pipe);
    QVERIFY(!Terminal::isTerminal(pipe.get()));

    // A pseudo-terminal, as a terminal window gives a program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> terminal(std::fopen(::ptsname(master), "w"),
                                                             &std::fclose);
    QVERIFY(terminal);
    QVERIFY(Terminal::isTerminal(terminal.get()));
    terminal.reset();
    ::close(master);
}

void PlatformTest::terminationQuitsTheEventLoop()
{
    TerminationWatcher watcher;
    QVERIFY(watcher.isWatching());
    QVERIFY(watcher.quitsApplication());
    QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);

    // Raised from inside the running loop, as a signal arrives at any time. Without the watcher
    // SIGTERM would end the test program; the loop must end by the watcher, not the time-out.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    bool timedOut = false;
    QTimer::singleShot(10000, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    QVERIFY(!timedOut);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), int(SIGTERM));
}

void PlatformTest::terminationLeftToTheProgram()
{
    TerminationWatcher watcher;
    watcher.setQuitsApplication(false);
    QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
    bool loopEndedByRequest = false;
    QTimer::singleShot(0, [] { std::raise(SIGINT); });
    // The loop goes on after the request; the program decides when it ends.
    connect(&watcher, &TerminationWatcher::terminationRequested, this, [&loopEndedByRequest] {
        QTimer::singleShot(200, [&loopEndedByRequest] {
            loopEndedByRequest = true;
            QCoreApplication::quit();
        });
    });
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    QVERIFY(loopEndedByRequest);
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), int(SIGINT));
}

void PlatformTest::secondWatcherWatchesNothing()
{
    TerminationWatcher first;
    QTest::ignoreMessage(QtWarningMsg, "TerminationWatcher: a watcher exists already");
    {
        TerminationWatcher second;
        QVERIFY(!second.isWatching());
    }
    // The second one's end leaves the first one's handlers in place.
    QSignalSpy requested(&first, &TerminationWatcher::terminationRequested);
    first.setQuitsApplication(false);
    std::raise(SIGHUP);
    QVERIFY(requested.wait(10000));
    QCOMPARE(requested.at(0).at(0).toInt(), int(SIGHUP));
}

void PlatformTest::watcherLeavesTheCallersChoice_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("ignored"); // else a handler of the program's own
    for (const int signalNumber : {SIGHUP, SIGINT, SIGTERM}) {
        const QByteArray name = ::strsignal(signalNumber);
        QTest::newRow(name + ", inherited as ignored") << signalNumber << true;
        QTest::newRow(name + ", handled before") << signalNumber << false;
    }
}

// nohup and a shell's background jobs start a program with SIGHUP or SIGINT ignored: the watcher
// leaves such a signal ignored. A signal it watches gets back the action it had before, not the
// default one.
void PlatformTest::watcherLeavesTheCallersChoice()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, ignored);

    struct sigaction before = {};
    before.sa_handler = ignored ? SIG_IGN : countSignal;
    sigemptyset(&before.sa_mask);
    // The test program's own action comes back however the test ends.
    struct Restore
    {
        int signalNumber;
        struct sigaction saved = {};
        ~Restore() { ::sigaction(signalNumber, &saved, nullptr); }
    } restore{signalNumber};
    QCOMPARE(::sigaction(signalNumber, &before, &restore.saved), 0);
    caughtBefore = 0;
    {
        TerminationWatcher watcher;
        QVERIFY(watcher.isWatching());
        watcher.setQuitsApplication(false);
        QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
        if (ignored) {
            QVERIFY(currentHandler(signalNumber) == SIG_IGN);
            // The others are still watched.
            const int other = signalNumber == SIGTERM ? SIGINT : SIGTERM;
            std::raise(other);
            QVERIFY(requested.wait(10000));
            QCOMPARE(requested.at(0).at(0).toInt(), other);
        } else {
            std::raise(signalNumber);
            QVERIFY(requested.wait(10000));
            QCOMPARE(requested.at(0).at(0).toInt(), signalNumber);
            QCOMPARE(int(caughtBefore), 0);
        }
    }
    // Raised again only where it cannot end the test program.
    QVERIFY(currentHandler(signalNumber) == before.sa_handler);
    std::raise(signalNumber);
    QCOMPARE(int(caughtBefore), ignored ? 0 : 1);
}

// A signal arrives between a failed call and the caller's look at errno: the handler must leave
// errno as it was. Its write fails once the socket is full, so the signal is raised until then.
void PlatformTest::signalKeepsErrno()
{
    TerminationWatcher watcher;
    watcher.setQuitsApplication(false);
    QSignalSpy requested(&watcher, &TerminationWatcher::terminationRequested);
    // A socket's buffer holds a few hundred one-byte writes.
    bool kept = true;
    for (int i = 0; i < 4096 && kept; ++i) {
        errno = EDOM;
        std::raise(SIGTERM);
        kept = errno == EDOM;
    }
    QVERIFY2(kept, qPrintable(QStringLiteral("errno became %1").arg(errno)));
    // All those requests reach the program as one.
    QVERIFY(requested.wait(10000));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), int(SIGTERM));
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The device engine: worker loop, queue, transfers, time-outs and the connection state machine,
// driven through a scripted transport with short waiting intervals.

#include "EventLog.h"
#include "ScriptedTransport.h"
#include "TestDevice.h"

#include "DelayedMessage.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using Scripted = ScriptedTransport<TestDevice>;

namespace {

constexpr int Interval = 20; // the test's communicationTimeout and idle pause, in ms
constexpr int Bound = 3000;  // upper bound for any asynchronous wait

// Answers every request with one report echoing its command code.
QList<QByteArray> echo(const QByteArray& request)
{
    return {report({uchar(request.at(1))})};
}

} // namespace

class DeviceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Scripted> makeDevice()
    {
        auto device = std::make_unique<Scripted>();
        device->setIntervals(Interval, Interval);
        device->setResponder(echo);
        return device;
    }

    static Message* named(Message* m, const char* name)
    {
        m->setObjectName(QString::fromLatin1(name));
        return m;
    }

    void watchDevice(EventLog& log, Device* device)
    {
        log.watch(device, &Device::handshakeStarted, "handshakeStarted");
        log.watch(device, &Device::connectedChanged, "connectedChanged");
        log.watch(device, &Device::connected, "connected");
        log.watch(device, &Device::disconnected, "disconnected");
        log.watch(device, &Device::sent, "device.sent");
        log.watch(device, &Device::sendFailed, "device.sendFailed");
        log.watch(device, &Device::received, "device.received");
        log.watch(device, &Device::receiveFailed, "device.receiveFailed");
    }

    void watchMessage(EventLog& log, Message* message)
    {
        const QString n = message->objectName();
        log.watch(message, &Message::sent, n + ".sent");
        log.watch(message, &Message::sendFailed, n + ".sendFailed");
        log.watch(message, &Message::received, n + ".received");
        log.watch(message, &Message::receiveFailed, n + ".receiveFailed");
    }

    // Transfers are traced at debug level; the tests that look for a debug line switch it on.
    struct DebugTrace
    {
        DebugTrace() { QLoggingCategory::setFilterRules("korvane.link.debug=true"); }
        ~DebugTrace() { QLoggingCategory::setFilterRules("korvane.link.debug=false"); }
    };

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.link.debug=false"); }

    void connectsAndTransfersInOrder()
    {
        auto device = makeDevice();
        EventLog log;
        watchDevice(log, device.get());
        Message ping(42, true);
        named(&ping, "ping");
        watchMessage(log, &ping);

        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);
        device->send(&ping);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("ping.received"), Bound);

        QCOMPARE(log.events(), QStringList({"handshakeStarted", "connectedChanged true",
                                            "connected", "device.sent ping", "ping.sent",
                                            "device.received ping", "ping.received"}));
        const QByteArray request = device->written().last();
        QCOMPARE(request.size(), 65);
        QCOMPARE(int(request.at(0)), 0);
        QCOMPARE(int(request.at(1)), 42);
        QCOMPARE(request.mid(2), QByteArray(63, '\0'));
    }

    void messageWithoutReplyIsDoneWhenWritten()
    {
        auto device = makeDevice();
        device->setResponder(nullptr); // nothing ever arrives
        EventLog log;
        Message note(9, false);
        named(&note, "note");
        watchMessage(log, &note);
        QCOMPARE(device->exchange(&note), Device::Success);
        QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(log.events(), QStringList({"note.sent"}), Bound);
    }

    void messageWithoutReplyMayBeDestroyedOnceSent()
    {
        // A restart or an erase ends the session in its sent notification, and its owner deletes
        // it on hearing of that; here the notification destroys the message itself, the earliest
        // its owner may. The device must not touch the message afterwards (AddressSanitizer
        // reports the use after free that this once was).
        class SelfEnding : public Message
        {
        public:
            explicit SelfEnding(bool* destroyed) : Message(8, false), m_destroyed(destroyed) {}
            ~SelfEnding() override { *m_destroyed = true; }
            void onSent(Device* device) override
            {
                Message::onSent(device);
                delete this;
            }

        private:
            bool* m_destroyed;
        };
        auto device = makeDevice();
        bool destroyed = false;
        QCOMPARE(device->exchange(new SelfEnding(&destroyed)), Device::Success);
        QVERIFY(destroyed);
        QCOMPARE(device->writtenCommands(), QList<int>({8}));
    }

    void foreignEchoIsReadPast()
    {
        auto device = makeDevice();
        device->setResponder([](const QByteArray& request) {
            return QList<QByteArray>{report({99}), report({uchar(request.at(1)), 7})};
        });
        Message ping(42, true);
        QTest::ignoreMessage(QtWarningMsg, "Received incorrect response type.");
        QCOMPARE(device->exchange(&ping), Device::Success);
    }

    void timesOutAfterFiveIntervals_data()
    {
        QTest::addColumn<bool>("stallWrite");
        QTest::addColumn<int>("expected");
        QTest::newRow("write stalls") << true << int(Device::Timeout);
        QTest::newRow("no reply") << false << int(Device::Timeout);
    }
    void timesOutAfterFiveIntervals()
    {
        QFETCH(bool, stallWrite);
        QFETCH(int, expected);
        auto device = makeDevice();
        device->setResponder(nullptr);
        if (stallWrite)
            device->setWriteResult(0);
        Message ping(42, true);
        QSignalSpy sendFailed(&ping, &Message::sendFailed);
        QSignalSpy receiveFailed(&ping, &Message::receiveFailed);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(int(device->exchange(&ping)), expected);
        // The budget is five intervals in which nothing went through.
        QVERIFY(clock.elapsed() >= 5 * Interval);
        QCOMPARE(sendFailed.count(), stallWrite ? 1 : 0);
        QCOMPARE(receiveFailed.count(), stallWrite ? 0 : 1);
        const QSignalSpy& failure = stallWrite ? sendFailed : receiveFailed;
        QCOMPARE(failure.first().first().value<uchar>(), uchar(expected));
    }

    void endlessForeignEchoesTimeOut()
    {
        auto device = makeDevice();
        device->setResponder([](const QByteArray&) {
            QList<QByteArray> flood;
            for (int i = 0; i < 20000; ++i)
                flood.append(report({99}));
            return flood;
        });
        QLoggingCategory::setFilterRules("korvane.link.debug=false\nkorvane.link.warning=false");
        Message ping(42, true);
        QCOMPARE(device->exchange(&ping), Device::Timeout);
        QLoggingCategory::setFilterRules("korvane.link.debug=false");
    }

    void transportErrorEndsTheSession_data()
    {
        QTest::addColumn<bool>("onWrite");
        QTest::newRow("write -1") << true;
        QTest::newRow("read -1") << false;
    }
    void transportErrorEndsTheSession()
    {
        QFETCH(bool, onWrite);
        auto device = makeDevice();
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);

        if (onWrite)
            device->setWriteResult(-1);
        else
            device->setReadResult(-1);
        Message ping(42, true);
        named(&ping, "ping");
        device->send(&ping);
        const QString failure =
            onWrite ? "device.sendFailed ping 255" : "device.receiveFailed ping 255";
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(failure), Bound);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("disconnected"), Bound);
        // The message hears of its failure before the session goes down (see below).
        QVERIFY(log.events().indexOf(failure) < log.events().indexOf("disconnected"));
        // The worker closes the stale link on its next pass.
        QTRY_VERIFY_WITH_TIMEOUT(!device->linkOpen() || device->connectCount() > 1, Bound);
    }

    void messageHearsOfATransportErrorBeforeTheSessionGoes_data()
    {
        QTest::addColumn<bool>("onWrite");
        QTest::newRow("write -1") << true;
        QTest::newRow("read -1") << false;
    }
    void messageHearsOfATransportErrorBeforeTheSessionGoes()
    {
        // Owners delete their messages when the session goes down (the diagnostics tool does
        // on disconnected()): the worker must be done with the failed message by then. It
        // used to end the session first and notify the message after, a use after free in
        // Diagnostics when a dump met a broken link.
        struct Probe : Message
        {
            Probe() : Message(42, true) {}
            void onSendFailed(Message::ErrorCode result, Device* device) override
            {
                Message::onSendFailed(result, device);
                notified = true;
            }
            void onReceiveFailed(Message::ErrorCode result, Device* device) override
            {
                Message::onReceiveFailed(result, device);
                notified = true;
            }
            std::atomic<bool> notified{false};
        };
        QFETCH(bool, onWrite);
        auto device = makeDevice();
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);

        Probe probe;
        std::atomic<bool> disconnected{false};
        std::atomic<bool> notifiedBefore{false};
        connect(
            device.get(), &Device::disconnected, device.get(),
            [&] {
                notifiedBefore = probe.notified.load();
                disconnected = true;
            },
            Qt::DirectConnection);
        if (onWrite)
            device->setWriteResult(-1);
        else
            device->setReadResult(-1);
        device->send(&probe);
        QTRY_VERIFY_WITH_TIMEOUT(disconnected.load(), Bound);
        QVERIFY(notifiedBefore.load());
        device->stop();
        QVERIFY(device->wait(Bound));
    }

    // Messages queued while no link is open fail in queue order with NotConnected, which shows
    // the order in which the worker takes them.
    void destroyedMessageIsNeverTransferred()
    {
        auto device = makeDevice();
        device->setAvailable(false);
        EventLog log;
        watchDevice(log, device.get());
        auto doomed = named(new Message(51, true), "doomed");
        Message kept(52, true);
        named(&kept, "kept");
        device->send(doomed);
        device->send(doomed); // queued twice, logged once
        device->send(&kept);
        DebugTrace trace;
        QTest::ignoreMessage(QtDebugMsg,
                             "Packet 51 destroyed, removing entries from message queue.");
        delete doomed;

        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("device.sendFailed kept 3"), Bound);
        QCOMPARE(log.events(), QStringList({"device.sendFailed kept 3"}));
    }

    void sendImmediateGoesFirst()
    {
        auto device = makeDevice();
        device->setAvailable(false);
        EventLog log;
        watchDevice(log, device.get());
        Message a(61, true), b(62, true), c(63, true);
        named(&a, "a");
        named(&b, "b");
        named(&c, "c");
        device->send(&a);
        device->send(&b);
        device->sendImmediate(&c);
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.count() == 3, Bound);
        QCOMPARE(log.events(), QStringList({"device.sendFailed c 3", "device.sendFailed a 3",
                                            "device.sendFailed b 3"}));
    }

    void queueIsDrainedWhileNoMeterIsAttached()
    {
        auto device = makeDevice();
        device->setAvailable(false);
        EventLog log;
        watchDevice(log, device.get());
        Message a(71, true), b(72, false);
        named(&a, "a");
        named(&b, "b");
        watchMessage(log, &a);
        watchMessage(log, &b);
        device->send(&a);
        device->send(&b);
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("b.sendFailed 3"), Bound);
        QCOMPARE(log.events(), QStringList({"device.sendFailed a 3", "a.sendFailed 3",
                                            "device.sendFailed b 3", "b.sendFailed 3"}));
        QVERIFY(device->written().isEmpty());
        QCOMPARE(device->connectCount(), 0);
    }

    void unplugWhileIdleIsNoticed_data()
    {
        QTest::addColumn<bool>("linkCloses");
        QTest::newRow("link stays open") << false;
        QTest::newRow("transport closes the link") << true;
    }
    void unplugWhileIdleIsNoticed()
    {
        QFETCH(bool, linkCloses);
        auto device = makeDevice();
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);
        DebugTrace trace;
        QTest::ignoreMessage(QtDebugMsg,
                             "Device physically disconnected, propagating disconnect event.");
        device->setAvailable(false);
        if (linkCloses)
            device->closeLink();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("disconnected"), Bound);
        QCOMPARE(log.events().mid(3), QStringList({"connectedChanged false", "disconnected"}));
        QVERIFY(!device->isConnected());
        // The worker then closes the stale link.
        QTRY_VERIFY_WITH_TIMEOUT(!device->linkOpen(), Bound);
    }

    void failedHandshakeIsRetried()
    {
        auto device = makeDevice();
        std::atomic<int> attempts{0};
        device->setHandshake([&attempts](TestDevice*) {
            return ++attempts < 3 ? Device::Timeout : Device::Success;
        });
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);
        QCOMPARE(attempts.load(), 3);
        QCOMPARE(log.count("handshakeStarted"), 3);
        QCOMPARE(log.count("connectedChanged true"), 1);
        QVERIFY(!log.contains("disconnected"));
    }

    void refusedLinkEmitsNothing()
    {
        auto device = makeDevice();
        device->setConnectResult(Device::Failed);
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(device->connectCount() >= 3, Bound);
        device->stop();
        QVERIFY(device->wait(Bound));
        QCoreApplication::processEvents();
        QVERIFY(log.events().isEmpty());
    }

    void failingMeterIsRetriedAfterAPause_data()
    {
        QTest::addColumn<bool>("refuse"); // the link does not open, or the handshake fails
        QTest::newRow("link refused") << true;
        QTest::newRow("handshake fails") << false;
    }
    void failingMeterIsRetriedAfterAPause()
    {
        // A meter that is attached but cannot be used is tried again once per idle pause, not
        // over and over at full speed (which flooded the log with each attempt's warnings).
        QFETCH(bool, refuse);
        auto device = makeDevice();
        if (refuse)
            device->setConnectResult(Device::Failed);
        else
            device->setHandshake([](TestDevice*) { return Device::Failed; });
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(device->connectCount() >= 2, Bound);
        QTest::qWait(10 * Interval);
        device->stop();
        QVERIFY(device->wait(Bound));
        // About one attempt per pause; without the pause there were thousands.
        QVERIFY2(device->connectCount() <= 20, qPrintable(QString::number(device->connectCount())));
    }

    void disconnectWhileNotConnectedEmitsNothing()
    {
        auto device = makeDevice();
        EventLog log;
        watchDevice(log, device.get());
        device->disconnect();
        QCoreApplication::processEvents();
        QVERIFY(log.events().isEmpty());
    }

    // The screens' disconnect() meets the worker marking the session down: the session goes
    // down once, with one disconnected() and one connectedChanged(false).
    void disconnectFromTwoThreadsAnnouncesOnce()
    {
        struct Session : Scripted
        {
            using Device::setConnected;
        } session;
        std::atomic<int> disconnects{0}, changes{0};
        connect(
            &session, &Device::disconnected, this, [&] { ++disconnects; }, Qt::DirectConnection);
        connect(
            &session, &Device::connectedChanged, this,
            [&](bool up) {
                if (!up)
                    ++changes;
            },
            Qt::DirectConnection);

        // Two threads meet at a barrier, one of them brings the session up, they meet again and
        // both call disconnect() at once.
        constexpr int Rounds = 50000;
        std::atomic<int> arrived{0};
        const auto meet = [&arrived](int generation) {
            ++arrived;
            for (int spins = 0; arrived.load() < 2 * generation; ++spins) {
                if (spins % 4096 == 4095)
                    QThread::yieldCurrentThread(); // the other one is not running just now
            }
        };
        const auto racer = [&](bool bringsUp) {
            for (int r = 1; r <= Rounds; ++r) {
                if (bringsUp)
                    session.setConnected(true);
                meet(2 * r - 1);
                // The two calls drift against each other from round to round, so that some
                // rounds bring them together to the instruction.
                for (volatile int delay = bringsUp ? 128 : r % 256; delay > 0; --delay)
                    ;
                session.disconnect();
                meet(2 * r);
            }
        };
        std::unique_ptr<QThread> one(QThread::create(racer, true));
        std::unique_ptr<QThread> other(QThread::create(racer, false));
        one->start();
        other->start();
        QVERIFY(one->wait(60000) && other->wait(60000));
        QCOMPARE(disconnects.load(), Rounds);
        QCOMPARE(changes.load(), Rounds);
    }

    void stopWhileIdleEndsTheThread()
    {
        auto device = makeDevice();
        device->setAvailable(false);
        // finished() comes from the worker thread: counted here through a queued call.
        int finished = 0;
        connect(
            device.get(), &QThread::finished, this, [&finished] { ++finished; },
            Qt::QueuedConnection);
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(device->isRunning(), Bound);
        Message queuedLater(81, true);
        device->stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished, 1, Bound);
        // A message queued after the loop ended stays queued, untouched.
        QSignalSpy failed(&queuedLater, &Message::sendFailed);
        device->send(&queuedLater);
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 0);
    }

    void stopDuringTransferFails()
    {
        auto device = makeDevice();
        device->setIntervals(1000, Interval); // the transfer would wait five seconds
        EventLog log;
        watchDevice(log, device.get());
        device->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("connected"), Bound);
        device->setWriteResult(0);
        Message ping(42, true);
        named(&ping, "ping");
        watchMessage(log, &ping);
        const int before = device->writeAttempts();
        device->send(&ping);
        QTRY_VERIFY_WITH_TIMEOUT(device->writeAttempts() > before, Bound);
        device->stop();
        QVERIFY(device->wait(Bound));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("ping.sendFailed 255"), Bound);
    }

    void stopRightAfterStartIsNotLost()
    {
        auto device = makeDevice();
        device->setAvailable(false);
        device->start();
        device->stop();
        QVERIFY(device->wait(Bound));
    }

    void delayedMessage()
    {
        auto device = makeDevice();
        DelayedMessage empty;
        QSignalSpy emptyFailed(&empty, &Message::sendFailed);
        QCOMPARE(device->exchange(&empty), Device::Failed);
        QCOMPARE(emptyFailed.count(), 1);

        Message inner(42, true);
        QSignalSpy innerSent(&inner, &Message::sent);
        DelayedMessage delayed(3 * Interval, &inner);
        QCOMPARE(int(uchar(delayed.type())), 42);
        QVERIFY(delayed.expectsResponse());
        QSignalSpy delayedReceived(&delayed, &Message::received);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(device->exchange(&delayed), Device::Success);
        QVERIFY(clock.elapsed() >= 3 * Interval);
        QCOMPARE(device->writtenCommands().last(), 42);
        QCOMPARE(delayedReceived.count(), 1);
        QCOMPARE(innerSent.count(), 0);

        QSignalSpy changed(&delayed, &DelayedMessage::messageChanged);
        delayed.setMessage(nullptr); // leaves code and reply flag as they were
        QCOMPARE(changed.count(), 1);
        QCOMPARE(int(uchar(delayed.type())), 42);
    }
};

QTEST_GUILESS_MAIN(DeviceTest)
#include "tst_device.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The session against a virtual meter that misbehaves: it stalls, its link fails with errors, it
// is unplugged in the middle of the handshake, of the catalogue walk or of a recording read, it
// restarts or is erased while a recording loads, it sends foreign reports before its replies,
// and its headers and stamps are corrupt. Whatever happens: no crash, no wait beyond its bound,
// every message the test queued gets exactly one final notification, no entry stays loading,
// and the session works again with a good meter.

#include "FaultFixture.h"

#include "DeviceStatus.h"
#include "Erase.h"
#include "FieldDataEntry.h"
#include "Reset.h"

using namespace faults;

namespace {

// Counts (and keeps out of the test log) the warnings of a kind the fault produces by design.
class WarningCounter
{
public:
    explicit WarningCounter(QString text) : m_text(std::move(text))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    int count() const { return m_count.loadRelaxed(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        WarningCounter* self = s_current;
        if (self && type == QtWarningMsg && message.startsWith(self->m_text)) {
            self->m_count.fetchAndAddRelaxed(1);
            return;
        }
        if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline WarningCounter* s_current = nullptr;
    QString m_text;
    QtMessageHandler m_previous = nullptr;
    QAtomicInt m_count;
};

} // namespace

class SessionFaultsTest : public QObject
{
    Q_OBJECT

    MeterImage m_image;
    int m_settled = 0; // exchanges until the handshake and the catalogue walk are done
    std::unique_ptr<FaultDevice> m_device;
    EventLog m_log;

    // A report filter is in place before the worker starts: the handshake and the walk may be
    // well on their way before this thread runs again.
    void attach(std::unique_ptr<VirtualMeter> meter, FaultDevice::ReportFilter filter = {})
    {
        m_log.clear();
        m_device = std::make_unique<FaultDevice>(std::move(meter));
        if (filter)
            m_device->setReportFilter(std::move(filter));
        watchSession(m_log, m_device.get());
        m_device->start();
    }

    // After a fault: the meter is unplugged and a good one plugged in, and the session must come
    // back with a complete catalogue in which the long recording reads through.
    void recoversWithAGoodMeter()
    {
        const int connections = m_log.count("connected");
        m_device->plug(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->isConnected(), Bound);
        // The last session's walk says nothing about the meter plugged in next. (The worker
        // lowers the link's state a moment before the index's.)
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->hasAllHeaders(), Bound);
        m_device->plug(meterOf(m_image));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.count("connected") > connections, Bound);
        QVERIFY(waitForCatalogue(m_device.get()));
        QCOMPARE(m_device->dataEntries().size(), 5);
        longRecordingReadsThrough(m_device.get());
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        m_image = sampleImage();
        m_settled = exchangesForHandshakeAndCatalogue(m_image);
        QVERIFY(m_settled > 5);
    }
    void cleanup()
    {
        m_device.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The link fails in the middle of the long recording's read: the meter stops answering
    // (the transfer times out, the session stays up), its link breaks with errors (-1: the
    // session goes down) or it is unplugged. Status requests queued behind the read each get
    // one final notification; the entry leaves the loading state unloaded.
    void linkFailsDuringARead_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("sessionStays");
        QTest::newRow("stall") << "stall" << true;
        QTest::newRow("errors") << "error" << false;
        QTest::newRow("unplug") << "unplug" << false;
    }
    void linkFailsDuringARead()
    {
        QFETCH(QString, fault);
        QFETCH(bool, sessionStays);
        const int at = m_settled + 200; // well inside the long read (about 2800 exchanges)
        attach(meterOf(m_image, [&](SimulatorOptions* o) {
            (fault == "stall"   ? o->stallAfter
             : fault == "error" ? o->errorAfter
                                : o->unplugAfter) = at;
        }));
        QVERIFY(waitForCatalogue(m_device.get()));
        const QList<QPointer<DataEntry>> entries = entriesOf(m_device.get());
        DataEntry* entry = entryAt(m_device.get(), LongRecordingStart);
        QVERIFY(entry);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Reading the data entry at 0x[0-9a-f]+ failed"));
        QVERIFY(entry->load(m_device.get()));
        FinalNotices notices;
        DeviceStatus first, second;
        notices.watch(&first);
        notices.watch(&second);
        m_device->send(&first);
        m_device->send(&second);

        QTRY_VERIFY_WITH_TIMEOUT(notices.allAnswered() && noneLoading(entries), Bound);
        QVERIFY(!entry->isLoaded());
        QVERIFY(entry->isValid());
        QCOMPARE(m_log.contains("disconnected"), !sessionStays);
        if (sessionStays)
            QVERIFY(m_device->isConnected());
        QTest::qWait(300); // nothing arrives late
        QVERIFY(notices.noneAnsweredTwice());

        recoversWithAGoodMeter();
    }

    // The meter is unplugged in the middle of the handshake (after its first exchanges) or of
    // the catalogue walk. A message queued meanwhile gets its one final notification; the
    // session is not connected (handshake) or loses the meter with its catalogue incomplete.
    void unplugBeforeTheSessionIsUp_data()
    {
        QTest::addColumn<int>("exchangesBefore"); // <= 0: counted back from the walk's end
        QTest::newRow("handshake, after the bootloader query") << 1;
        QTest::newRow("handshake, after the extended query") << 2;
        QTest::newRow("catalogue walk") << -2;
    }
    void unplugBeforeTheSessionIsUp()
    {
        QFETCH(int, exchangesBefore);
        const int at = exchangesBefore > 0 ? exchangesBefore : m_settled + exchangesBefore;
        FinalNotices notices;
        DeviceStatus status;
        notices.watch(&status);
        attach(meterOf(m_image, [at](SimulatorOptions* o) { o->unplugAfter = at; }));
        m_device->send(&status); // queued while the session comes up

        QTRY_VERIFY_WITH_TIMEOUT(notices.allAnswered(), Bound);
        QTRY_VERIFY_WITH_TIMEOUT(!m_device->isConnected(), Bound);
        QVERIFY(!m_device->hasAllHeaders());
        QVERIFY(noneLoading(entriesOf(m_device.get())));
        QTest::qWait(300);
        QVERIFY(notices.noneAnsweredTwice());

        recoversWithAGoodMeter();
    }

    // A restart or an erase sent while the long recording loads: the meter leaves the bus for
    // a moment. The read ends unloaded, the session goes down, and when the meter is back a new
    // catalogue lists what the meter holds now (nothing, after the erase).
    void restartOrEraseWhileLoading_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::newRow("restart") << false;
        QTest::newRow("erase") << true;
    }
    void restartOrEraseWhileLoading()
    {
        QFETCH(bool, erase);
        // A link delay like a real one's: the long read takes seconds, the command comes first.
        attach(meterOf(m_image, [](SimulatorOptions* o) { o->delayMs = 1; }));
        QVERIFY(waitForCatalogue(m_device.get()));
        const QList<QPointer<DataEntry>> entries = entriesOf(m_device.get());
        DataEntry* entry = entryAt(m_device.get(), LongRecordingStart);
        QVERIFY(entry);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Reading the data entry at 0x[0-9a-f]+ failed"));
        QVERIFY(entry->load(m_device.get()));
        QTRY_VERIFY_WITH_TIMEOUT(MeterFixture::completedExchanges(m_device.get()) > m_settled + 50,
                                 Bound);
        std::unique_ptr<Message> command;
        if (erase)
            command = std::make_unique<Erase>();
        else
            command = std::make_unique<Reset>();
        FinalNotices notices;
        notices.watch(command.get());
        m_device->send(command.get());

        QTRY_VERIFY_WITH_TIMEOUT(notices.allAnswered() && noneLoading(entries), Bound);
        QCOMPARE(notices.count(command.get()), 1);
        QVERIFY(!entry->isLoaded());
        QTRY_COMPARE_WITH_TIMEOUT(m_log.count("connected"), 2, Bound);
        QVERIFY(waitForCatalogue(m_device.get()));
        QCOMPARE(m_device->dataEntries().size(), erase ? 0 : 5);
        QCOMPARE(m_device->withMeter([](VirtualMeter* m) { return m->busLeaveCount(); }), 1);
    }

    // The meter keeps answering the header walk without moving it on: the walk asks a few
    // times more and then fails, the session says so and stays up, and what was found before
    // stays listed.
    void walkThatNeverMovesOnFails()
    {
        auto headerReplies = std::make_shared<std::atomic<int>>(0);
        attach(meterOf(m_image), [headerReplies](unsigned char* report) {
            if (report[0] != 13 || ++*headerReplies <= 2)
                return;
            const unsigned char start[4] = {0x00, 0x00, 0x00, 0xF0}; // 0xF0000000, LE
            memcpy(report + 1, start, 4);
        });
        m_log.watch(m_device.get(), &KorvaneDevice::headersFailed, "headersFailed");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Header walk did not advance past 0x[0-9a-f]+ in "
                                                "6 replies; it failed."));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("headersFailed false"), Bound);
        QVERIFY(m_device->isConnected());
        QVERIFY(!m_device->hasAllHeaders());
        QCOMPARE(headerReplies->load(), 2 + FetchDataEntries::MaximumStalledReplies + 1);
        QVERIFY(!m_device->dataEntries().isEmpty());
        QTest::qWait(300);
        QCOMPARE(m_log.count("headersFailed false"), 1);
        QVERIFY(m_device->isConnected() && !m_device->hasAllHeaders());

        m_device->setReportFilter({});
        recoversWithAGoodMeter();
    }

    // A refresh walks the current catalogue again: the entries listed stay the same objects
    // (a screen's selection stays valid), and a recording the first walk did not see joins
    // them. The catalogue says it was a refresh.
    void refreshAddsInPlace()
    {
        // The first walk finds the voice note's slot busy (empty), the refresh finds it.
        auto hide = std::make_shared<std::atomic<bool>>(true);
        attach(meterOf(m_image), [hide](unsigned char* report) {
            if (report[0] == 13 && report[6] == 2 && hide->load())
                report[6] = 0;
        });
        QVERIFY(waitForCatalogue(m_device.get()));
        // The catalogue is complete before the worker's signal saying so is delivered (its
        // argument tells a refresh): the first walk's events are all in before the refresh's
        // are counted.
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("hasAllHeadersChanged false"), Bound);
        FetchDataEntries* catalogue = m_device->catalogue();
        const QList<QPointer<DataEntry>> before = entriesOf(m_device.get());
        QCOMPARE(before.size(), 4);
        QVERIFY(!entryAt(m_device.get(), utc(11, 9)));

        hide->store(false);
        QCoreApplication::sendPostedEvents();
        const int walked = m_log.count();
        m_device->refreshDataEntries();
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("hasAllHeadersChanged true"), Bound);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_device->catalogue(), catalogue);
        QCOMPARE(m_log.events().mid(walked).join(QStringLiteral(", ")),
                 QStringLiteral("hasAllHeadersChanged true"));
        const QList<QPointer<DataEntry>> after = entriesOf(m_device.get());
        QCOMPARE(after.size(), 5);
        for (const QPointer<DataEntry>& entry : before)
            QVERIFY(entry && after.contains(entry));
        DataEntry* note = entryAt(m_device.get(), utc(11, 9));
        QVERIFY(note);
        QCOMPARE(note->type(), DataEntry::Audio);
    }

    // A foreign report before every reply: each is read past with a warning, and everything
    // loads as without them.
    void foreignEchoesAreReadPast()
    {
        WarningCounter foreign(QStringLiteral("Received incorrect response type."));
        attach(meterOf(m_image, [](SimulatorOptions* o) { o->foreignEcho = true; }));
        QVERIFY(waitForCatalogue(m_device.get()));
        QCOMPARE(m_device->dataEntries().size(), 5);
        for (const QPointer<DataEntry>& entry : entriesOf(m_device.get())) {
            if (entry->dateTime() != LongRecordingStart)
                QVERIFY(entry->load(m_device.get()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(noneLoading(entriesOf(m_device.get())), Bound);
        for (const QPointer<DataEntry>& entry : entriesOf(m_device.get())) {
            if (entry->dateTime() != LongRecordingStart)
                QVERIFY(entry->isLoaded() && entry->isValid());
        }
        QVERIFY(foreign.count() > m_settled);
    }

    // The header walk reports one recording with a stamp that its stored header does not have:
    // that entry loads, and is marked not valid; the others are good.
    void corruptHeaderMakesOneEntryInvalid()
    {
        attach(meterOf(m_image, [](SimulatorOptions* o) { o->corruptHeader = 3; }));
        QVERIFY(waitForCatalogue(m_device.get()));
        QTest::ignoreMessage(QtWarningMsg,
                             "Data entry date did not match the one specified in its header.");
        int invalid = 0;
        for (const QPointer<DataEntry>& entry : entriesOf(m_device.get())) {
            if (entry->dateTime() == LongRecordingStart)
                continue;
            QVERIFY(entry->load(m_device.get()));
            QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), Bound);
            invalid += entry->isValid() ? 0 : 1;
        }
        QCOMPARE(invalid, 1);
    }

    // The header walk's stamps arrive damaged for two recordings: an impossible stamp, or one
    // that is possible but not the one stored. The walk still ends. Two impossible stamps are
    // listed apart (neither hides the other); two equal possible ones share one place in the
    // list, as any two recordings of the same stamp do. Each damaged one listed loads to "not
    // valid", never to readings at a made-up time; the good ones load as always.
    void corruptStampsInTheWalk_data()
    {
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<int>("listed");
        QTest::newRow("digits above 9") << QByteArray::fromHex("2a1b1c3d4e5f") << 5;
        // Both damaged recordings now start at the same valid second: both are still listed.
        QTest::newRow("cleared (1 January 2000)") << QByteArray(6, '\0') << 5;
        QTest::newRow("erased") << QByteArray(6, char(0xFF)) << 5;
    }
    void corruptStampsInTheWalk()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(int, listed);
        // Damage the stamp of every header reply for the field recordings of the 11th and 12th.
        attach(meterOf(m_image), [stamp](unsigned char* report) {
            if (report[0] != 13 || report[6] != 1)
                return;
            if (report[11] == 0x26 && report[12] == 0x10 &&
                (report[13] == 0x11 || report[13] == 0x12))
                memcpy(report + 11, stamp.constData(), 6);
        });
        QVERIFY(waitForCatalogue(m_device.get()));
        const QList<QPointer<DataEntry>> entries = entriesOf(m_device.get());
        QCOMPARE(entries.size(), listed);
        for (int i = 0; i < listed - 3; ++i) // one warning per damaged entry listed
            QTest::ignoreMessage(QtWarningMsg,
                                 "Data entry date did not match the one specified in its header.");
        const QList<QDateTime> good{utc(10, 8), utc(11, 9)};
        for (const QPointer<DataEntry>& entry : entries) {
            if (entry->dateTime() == LongRecordingStart)
                continue;
            QVERIFY(entry->load(m_device.get()));
            QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), Bound);
            QCOMPARE(entry->isValid(), good.contains(entry->dateTime()));
            if (auto* field = qobject_cast<FieldDataEntry*>(entry.data());
                field && !field->isValid())
                QVERIFY(field->fieldReadings().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(SessionFaultsTest)
#include "tst_sessionfaults.moc"

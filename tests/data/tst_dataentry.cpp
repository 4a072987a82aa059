// SPDX-License-Identifier: GPL-3.0-or-later
// Data entries: the header checks, the state table and its signals, the local-time texts, and
// loading through a device whose transport serves a small memory image (or fails).

#include "ScriptedTransport.h"
#include "TestDevice.h"

#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "ReadHeaderMemory.h"
#include "RecordingRead.h"

#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <atomic>

using Scripted = ScriptedTransport<TestDevice>;

namespace {

constexpr int Interval = 20; // the device's communication time-out and idle pause, in ms
constexpr int Bound = 5000;  // upper bound for any asynchronous wait, in ms

constexpr quint32 ExternalStart = 0xF0000000;
constexpr quint32 EntryAddress = 0xF0000100; // inside a sector: no bookkeeping bytes to skip

// 14 August 2015 12:06:30 UTC and its header bytes (marker, BCD stamp).
const QDateTime Stamp(QDate(2015, 8, 14), QTime(12, 6, 30), Qt::UTC);
const QByteArray Header = QByteArray::fromHex("ff150814120630");

// An entry of any type that records what it is handed and leaves becoming loaded to the base.
class RecordingEntry : public DataEntry
{
public:
    explicit RecordingEntry(uchar type = Field, QDateTime dateTime = Stamp)
        : DataEntry(type, dateTime, EntryAddress)
    {
    }

    QList<QByteArray> deliveries;
    QList<bool> completes;

    using DataEntry::setLoaded;
    using DataEntry::setLoading;
    using DataEntry::setValid;

protected:
    void onDataAvailable(QByteArray data, bool complete) override
    {
        deliveries.append(data);
        completes.append(complete);
    }
};

// Every signal of an entry, with the state (loading, loaded, valid) seen when it arrived.
class StateLog : public QObject
{
public:
    explicit StateLog(DataEntry* entry) : m_entry(entry)
    {
        watch(&DataEntry::headerChanged, "headerChanged");
        watch(&DataEntry::loadedChanged, "loadedChanged");
        watch(&DataEntry::loadingChanged, "loadingChanged");
        watch(&DataEntry::validChanged, "validChanged");
        watch(&DataEntry::loaded, "loaded");
    }
    QStringList events;

private:
    template<class Signal> void watch(Signal signal, const char* name)
    {
        QObject::connect(m_entry, signal, this, [this, name] {
            events << QString("%1 %2%3%4")
                          .arg(QLatin1String(name))
                          .arg(int(m_entry->isLoading()))
                          .arg(int(m_entry->isLoaded()))
                          .arg(int(m_entry->isValid()));
        });
    }
    DataEntry* m_entry;
};

void deliver(DataEntry* entry, const QByteArray& data)
{
    QVERIFY(QMetaObject::invokeMethod(entry, "onMemoryRead", Qt::DirectConnection,
                                      Q_ARG(Device*, nullptr), Q_ARG(QByteArray, data)));
}

// The meter's external memory as the memory reads see it: erased (0xFF) except where written.
// Answers command 7 with the requested bytes at the end of the 58-byte data field.
class MemoryImage
{
public:
    void write(quint32 address, const QByteArray& bytes)
    {
        QMutexLocker locker(&m_lock);
        for (int i = 0; i < bytes.size(); ++i)
            m_bytes.insert(address + quint32(i), uchar(bytes.at(i)));
    }

    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_bytes.clear();
    }

    QList<QByteArray> answer(const QByteArray& request)
    {
        // Request: @1 command  @2..5 address (LE)  @6 length
        if (uchar(request.at(1)) != 7)
            return {report({uchar(request.at(1))})};
        const quint32 address = qFromLittleEndian<quint32>(request.constData() + 2);
        const int length = qMin(int(uchar(request.at(6))), 58);
        // Reply: @0 command  @1..4 address (LE)  @5 length  @6..63 data field
        QByteArray reply = report({7});
        qToLittleEndian(address, reply.data() + 1);
        reply[5] = char(length);
        QMutexLocker locker(&m_lock);
        for (int i = 0; i < length; ++i)
            reply[6 + 58 - length + i] = char(m_bytes.value(address + quint32(i), 0xFF));
        return {reply};
    }

private:
    QMutex m_lock;
    QMap<quint32, uchar> m_bytes;
};

} // namespace

class DataEntryTest : public QObject
{
    Q_OBJECT

private:
    MemoryImage m_memory;

    // A running device with an external memory of 4 MiB, serving m_memory.
    std::unique_ptr<Scripted> startDevice()
    {
        auto device = std::make_unique<Scripted>();
        device->setIntervals(Interval, Interval);
        device->details()->bytesPerPacket = 58;
        MemoryBlock external;
        external.type = ExternalMemory;
        external.address = ExternalStart;
        external.size = 0x400000;
        device->addMemoryBlock(external);
        device->setResponder([this](const QByteArray& r) { return m_memory.answer(r); });
        device->start();
        if (!QTest::qWaitFor([&] { return device->isConnected(); }, Bound))
            return nullptr;
        return device;
    }

    static int memoryReads(const Scripted& device) { return device.writtenCommands().count(7); }

private slots:
    void init() { m_memory.clear(); }

    void construction_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<DataEntry::EntryType>("type");
        QTest::newRow("field") << 1 << DataEntry::Field;
        QTest::newRow("audio") << 2 << DataEntry::Audio;
        QTest::newRow("nothing") << 0 << DataEntry::Undefined;
        QTest::newRow("unknown") << 7 << DataEntry::Undefined;
    }

    void construction()
    {
        QFETCH(int, code);
        QFETCH(DataEntry::EntryType, type);
        RecordingEntry entry{uchar(code)};
        QCOMPARE(entry.type(), type);
        QCOMPARE(entry.property("type").toInt(), int(type));
        QVERIFY(!entry.isLoading());
        QVERIFY(!entry.isLoaded());
        QVERIFY(entry.isValid());
        QCOMPARE(entry.absoluteAddress(), ulong(EntryAddress));
    }

    // Europe/Berlin is two hours ahead of UTC in summer and one in winter.
    void localTimeTexts_data()
    {
        QTest::addColumn<QDateTime>("stamp");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("summer") << Stamp << "14-08-2015"
                                << "14:06";
        QTest::newRow("winter, past midnight")
            << QDateTime(QDate(2015, 1, 14), QTime(23, 30, 0), Qt::UTC) << "15-01-2015"
            << "00:30";
    }

    void localTimeTexts()
    {
        QFETCH(QDateTime, stamp);
        QFETCH(QString, date);
        QFETCH(QString, time);
        RecordingEntry entry(DataEntry::Field, stamp);
        QCOMPARE(entry.dateString(), date);
        QCOMPARE(entry.timeString(), time);
        QCOMPARE(entry.dateTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(entry.dateTime(), stamp);
        QCOMPARE(entry.sortOrder(), -stamp.toMSecsSinceEpoch());
    }

    void headerChecks_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("warning"); // empty: the data is accepted
        QTest::addColumn<QByteArray>("recording");

        QTest::newRow("eight bytes after the header")
            << Header + QByteArray::fromHex("0102030405060708") << QString()
            << QByteArray::fromHex("0102030405060708");
        QTest::newRow("header alone") << Header << QString() << QByteArray("");
        QTest::newRow("second flag set")
            << QByteArray::fromHex("ff1508141206b0") << QString() << QByteArray("");
        QTest::newRow("six bytes")
            << Header.left(6) << "Data entry did not contain enough data for a header."
            << QByteArray();
        QTest::newRow("nothing") << QByteArray()
                                 << "Data entry did not contain enough data for a header."
                                 << QByteArray();
        QTest::newRow("wrong marker")
            << QByteArray::fromHex("fe15081412063001")
            << "Data entry started with an incorrect header marker, expected 0xff." << QByteArray();
        QTest::newRow("stamp one second late")
            << QByteArray::fromHex("ff15081412063101")
            << "Data entry date did not match the one specified in its header." << QByteArray();
        QTest::newRow("stamp in 12-hour form")
            << QByteArray::fromHex("ff15081472063001") // 12:06 written in the 12-hour form
            << QString() << QByteArray::fromHex("01");
    }

    void headerChecks()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, warning);
        QFETCH(QByteArray, recording);

        RecordingEntry entry;
        StateLog log(&entry);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        deliver(&entry, data);

        QVERIFY(entry.isLoaded());
        QVERIFY(!entry.isLoading());
        if (warning.isEmpty()) {
            QCOMPARE(entry.deliveries, QList<QByteArray>{recording});
            QCOMPARE(entry.completes, QList<bool>{true});
            QVERIFY(entry.isValid());
            QCOMPARE(log.events, (QStringList{"loadedChanged 011", "loaded 011"}));
        } else {
            QVERIFY(entry.deliveries.isEmpty());
            QVERIFY(!entry.isValid());
            QCOMPARE(log.events,
                     (QStringList{"validChanged 000", "loadedChanged 010", "loaded 010"}));
        }
    }

    // A bad entry stays invalid; a later good read marks it loaded again.
    void badEntryStaysInvalid()
    {
        RecordingEntry entry;
        QTest::ignoreMessage(QtWarningMsg, "Data entry started with an incorrect header marker, "
                                           "expected 0xff.");
        deliver(&entry, QByteArray::fromHex("00150814120630"));
        entry.setLoading(true); // as a forced load does
        QVERIFY(!entry.isLoaded());
        StateLog log(&entry);
        deliver(&entry, Header + QByteArray::fromHex("01"));
        QVERIFY(!entry.isValid());
        QVERIFY(entry.isLoaded());
        QCOMPARE(entry.deliveries.size(), 1);
        QCOMPARE(log.events,
                 (QStringList{"loadedChanged 110", "loadingChanged 010", "loaded 010"}));
    }

    void setters()
    {
        RecordingEntry entry;
        StateLog log(&entry);
        entry.setLoading(true);
        entry.setLoading(true);
        QCOMPARE(log.events, QStringList{"loadingChanged 101"});
        log.events.clear();
        entry.setLoaded(true);
        entry.setLoaded(true);
        QCOMPARE(log.events,
                 (QStringList{"loadedChanged 111", "loadingChanged 011", "loaded 011"}));
        log.events.clear();
        entry.setLoading(true);
        QCOMPARE(log.events, (QStringList{"loadingChanged 111", "loadedChanged 101"}));
        log.events.clear();
        entry.setValid(true); // notifies even unchanged
        entry.setValid(false);
        QCOMPARE(log.events,
                 (QStringList{"validChanged 101", "validChanged 100", "loadedChanged 110",
                              "loadingChanged 010", "loaded 010"}));
        log.events.clear();
        entry.setValid(false); // loaded already: nothing more
        QCOMPARE(log.events, QStringList{"validChanged 010"});
    }

    void undefinedEntryCannotLoad()
    {
        Scripted device; // never started: nothing it is given would go anywhere
        RecordingEntry entry(0);
        StateLog log(&entry);
        QVERIFY(!entry.load(&device));
        QVERIFY(!entry.load(&device, true));
        QVERIFY(log.events.isEmpty());
        QVERIFY(entry.findChildren<ReadHeaderMemory*>().isEmpty());
        QVERIFY(!entry.isLoading());
    }

    void loadsThroughTheDevice()
    {
        m_memory.write(EntryAddress, Header + QByteArray::fromHex("05640000"));
        // Made before the device, so that the device (its worker) is gone before the entry
        // and its read are: the worker may still be in the read's last notification.
        FieldDataEntry entry(Stamp, EntryAddress, false);
        auto device = startDevice();
        QVERIFY(device);
        StateLog log(&entry);

        QVERIFY(entry.load(device.get()));
        QVERIFY(entry.isLoading());
        QVERIFY(entry.load(device.get(), true)); // under way: nothing more is sent
        QTRY_VERIFY_WITH_TIMEOUT(entry.isLoaded(), Bound);
        QCOMPARE(log.events, (QStringList{"loadingChanged 101", "loadedChanged 111",
                                          "loadingChanged 011", "loaded 011"}));
        QCOMPARE(memoryReads(*device), 1);
        QCOMPARE(entry.fieldReadings().size(), 1);
        QCOMPARE(entry.fieldReadings().at(0)->HField(), 200.0);

        // Loaded: a plain load sends nothing.
        log.events.clear();
        QVERIFY(entry.load(device.get()));
        QVERIFY(QMetaObject::invokeMethod(&entry, "load", Q_ARG(Device*, device.get())));
        QVERIFY(log.events.isEmpty());
        QVERIFY(!entry.isLoading());
    }

    // A forced reload resumes the kept read where it stopped: a recording the meter is still
    // writing comes back longer each time.
    void forcedReloadFollowsAGrowingRecording()
    {
        m_memory.write(EntryAddress, Header + QByteArray::fromHex("05640000"));
        // Made before the device, so that the device (its worker) is gone before the entry
        // and its read are: the worker may still be in the read's last notification.
        FieldDataEntry entry(Stamp, EntryAddress, false);
        auto device = startDevice();
        QVERIFY(device);
        QVERIFY(entry.load(device.get()));
        QTRY_VERIFY_WITH_TIMEOUT(entry.isLoaded(), Bound);
        QCOMPARE(entry.fieldReadings().size(), 1);

        m_memory.write(EntryAddress + 11, QByteArray::fromHex("01640064"));
        StateLog log(&entry);
        QVERIFY(QMetaObject::invokeMethod(&entry, "load", Q_ARG(Device*, device.get()),
                                          Q_ARG(bool, true)));
        QCOMPARE(log.events, (QStringList{"loadingChanged 111", "loadedChanged 101"}));
        QTRY_VERIFY_WITH_TIMEOUT(entry.isLoaded(), Bound);
        QCOMPARE(entry.fieldReadings().size(), 2);
        QCOMPARE(entry.fieldReadings().at(1)->dateTime(), Stamp.addSecs(6));
        QVERIFY(entry.isValid());
    }

    void badHeaderFromTheMeter()
    {
        m_memory.write(EntryAddress, QByteArray::fromHex("ff15081412063105640000"));
        // Made before the device, so that the device (its worker) is gone before the entry
        // and its read are: the worker may still be in the read's last notification.
        FieldDataEntry entry(Stamp, EntryAddress, false);
        auto device = startDevice();
        QVERIFY(device);
        QTest::ignoreMessage(QtWarningMsg,
                             "Data entry date did not match the one specified in its header.");
        QVERIFY(entry.load(device.get()));
        QTRY_VERIFY_WITH_TIMEOUT(entry.isLoaded(), Bound);
        QVERIFY(!entry.isValid());
        QVERIFY(entry.fieldReadings().isEmpty());
    }

    // A read that fails at the link leaves the entry not loaded and not loading, and a later
    // load sends the read again.
    void failedReadCanBeRetried_data()
    {
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<int>("result"); // what the transport returns instead of transferring
        QTest::newRow("reply times out") << false << 0;
        QTest::newRow("request times out") << true << 0;
        QTest::newRow("link breaks") << false << -1;
    }

    void failedReadCanBeRetried()
    {
        QFETCH(bool, failWrite);
        QFETCH(int, result);
        m_memory.write(EntryAddress, Header + QByteArray::fromHex("05640000"));
        // Made before the device, so that the device (its worker) is gone before the entry
        // and its read are: the worker may still be in the read's last notification.
        FieldDataEntry entry(Stamp, EntryAddress, false);
        auto device = startDevice();
        QVERIFY(device);
        StateLog log(&entry);

        if (failWrite)
            device->setWriteResult(result);
        else
            device->setReadResult(result);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Reading the data entry at 0xf0000100 failed"));
        QVERIFY(entry.load(device.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!entry.isLoading(), Bound);
        QVERIFY(!entry.isLoaded());
        QVERIFY(entry.isValid());
        QCOMPARE(log.events, (QStringList{"loadingChanged 101", "loadingChanged 001"}));

        device->setWriteResult(1);
        device->setReadResult(1);
        QTRY_VERIFY_WITH_TIMEOUT(device->isConnected(), Bound); // a broken link reconnects
        const int readsBefore = memoryReads(*device);
        QVERIFY(entry.load(device.get()));
        QTRY_VERIFY_WITH_TIMEOUT(entry.isLoaded(), Bound);
        QVERIFY(memoryReads(*device) > readsBefore);
        QVERIFY(entry.isValid());
        QCOMPARE(entry.fieldReadings().size(), 1);
    }

    // A meter that stops answering in the middle of a read: a wait with a time-out gives the
    // read up, the entry can be loaded again, and that load reads the recording with a read of
    // its own while the meter still holds the one given up.
    void readGivenUpOnItsTimeOutCanBeLoadedAgain()
    {
        m_memory.write(EntryAddress, Header + QByteArray::fromHex("05640000"));
        // Made before the device, so that the device (its worker) is gone before the entry
        // and its read are: the worker may still be in the read's last notification.
        FieldDataEntry entry(Stamp, EntryAddress, false);
        std::atomic<bool> stalled{false};
        auto device = startDevice();
        QVERIFY(device);
        device->setResponder([this, &stalled](const QByteArray& request) {
            while (stalled.load())
                QThread::msleep(2);
            return m_memory.answer(request);
        });
        StateLog log(&entry);

        stalled = true;
        QVERIFY(entry.load(device.get()));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("^Reading the data entry at 0xf0000100 failed .*stopped answering"));
        QCOMPARE(entry.recordingRead()->wait(100), RecordingRead::Outcome::TimedOut);
        QVERIFY(!entry.isLoading());
        QVERIFY(!entry.isLoaded());
        QCOMPARE(log.events, (QStringList{"loadingChanged 101", "loadingChanged 001"}));

        QVERIFY(entry.load(device.get()));
        stalled = false;
        QCOMPARE(entry.recordingRead()->wait(Bound), RecordingRead::Outcome::Loaded);
        QVERIFY(entry.isLoaded());
        QVERIFY(entry.isValid());
        QCOMPARE(entry.fieldReadings().size(), 1);
        QCOMPARE(entry.fieldReadings().at(0)->HField(), 200.0);
    }
};

QTEST_GUILESS_MAIN(DataEntryTest)
#include "tst_dataentry.moc"

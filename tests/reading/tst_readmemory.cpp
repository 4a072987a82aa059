// SPDX-License-Identifier: GPL-3.0-or-later
// Memory reads against crafted memory contents: the chunking of block reads, the end rules of
// recording reads and the meter's sector bookkeeping bytes, driven synchronously (each queued
// follow-up request is transferred by the test, in order).

#include "ScriptedTransport.h"
#include "TestDevice.h"

#include "DeviceID.h"
#include "ReadAudioMemory.h"
#include "ReadBlockMemory.h"
#include "ReadDeviceIDMemory.h"
#include "ReadFieldMemory.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

using Scripted = ScriptedTransport<TestDevice>;

namespace {

constexpr uint32_t External = 0xF0000000;
constexpr uint32_t ExternalSize = 0x400000;
constexpr uint32_t Sector = 0x10000;

// Memory as the meter serves it: a reply at address X for n bytes carries L = n bytes (fewer at
// the region end) in the last L bytes of the 58-byte data field.
struct FakeMemory
{
    uint32_t base = 0;
    QByteArray bytes;
    QList<int> requestedLengths;

    QList<QByteArray> operator()(const QByteArray& request)
    {
        const auto u8 = [&](int i) { return uint32_t(uchar(request.at(i))); };
        const uint32_t address = u8(2) | u8(3) << 8 | u8(4) << 16 | u8(5) << 24;
        const uint32_t wanted = u8(6);
        requestedLengths.append(int(wanted));
        const uint32_t available = address >= base && address - base < uint32_t(bytes.size())
                                       ? bytes.size() - (address - base)
                                       : 0;
        const uint32_t length = std::min({wanted, available, 58u});
        QByteArray reply(64, '\0');
        reply[0] = 7;
        for (int i = 0; i < 4; ++i)
            reply[1 + i] = char(address >> (8 * i));
        reply[5] = char(length);
        reply.replace(6 + 58 - int(length), int(length),
                      bytes.mid(int(address - base), int(length)));
        return {reply};
    }
};

QByteArray stamp()
{
    return QByteArray::fromHex("150814140630");
}

} // namespace

class ReadMemoryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Scripted> m_device;
    std::shared_ptr<FakeMemory> m_memory;

    void attach(uint32_t base, QByteArray bytes, MemoryBlockType type, uint8_t bytesPerAddress = 1)
    {
        m_device = std::make_unique<Scripted>();
        m_memory = std::make_shared<FakeMemory>();
        m_memory->base = base;
        m_memory->bytes = bytes;
        auto memory = m_memory;
        m_device->setResponder([memory](const QByteArray& r) { return (*memory)(r); });
        m_device->details()->bytesPerPacket = 58;
        MemoryBlock block;
        block.type = type;
        block.address = base;
        block.size = uint32_t(bytes.size()) / bytesPerAddress;
        block.bytesPerAddress = bytesPerAddress;
        m_device->addMemoryBlock(block);
    }

    // Transfers the message and every follow-up it queues; returns the number of exchanges.
    int pump(Message* message)
    {
        int exchanges = 0;
        Message* next = message;
        while (next) {
            m_device->exchange(next);
            ++exchanges;
            next = m_device->takePendingPacket();
        }
        return exchanges;
    }

    // Checks a read's progress reports: bytes read never fall, never pass the bytes expected, and
    // the last report, the read's end, has them equal to finalBytes.
    static void checkProgress(const QSignalSpy& reports, qint64 finalBytes)
    {
        QVERIFY(!reports.isEmpty());
        qint64 previous = 0;
        for (const QList<QVariant>& report : reports) {
            const qint64 read = report.at(0).toLongLong();
            const qint64 expected = report.at(1).toLongLong();
            QVERIFY2(read >= previous,
                     qPrintable(QStringLiteral("%1 after %2").arg(read).arg(previous)));
            QVERIFY(read <= expected);
            previous = read;
        }
        QCOMPARE(reports.last().at(0).toLongLong(), finalBytes);
        QCOMPARE(reports.last().at(1).toLongLong(), finalBytes);
    }

    static QByteArray erased() { return QByteArray(int(ExternalSize), char(0xFF)); }

    static QByteArray counting(int n)
    {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char(i % 251);
        return b;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.link.debug=false"); }

    void blockReadChunks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("100 addresses") << 100 << QList<int>{58, 42};
        QTest::newRow("multiple of 58 ends with an empty request") << 116 << QList<int>{58, 58, 0};
        QTest::newRow("smaller than a packet") << 7 << QList<int>{7};
    }
    void blockReadChunks()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, lengths);
        attach(0x1000, counting(size), ProgramMemory);
        ReadBlockMemory read(m_device->memoryBlock(ProgramMemory), Device::FLASH);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        pump(&read);
        QCOMPARE(m_memory->requestedLengths, lengths);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toByteArray(), counting(size));

        // Sent again, it asks once at the region start and delivers the same bytes again.
        QCOMPARE(pump(&read), 1);
        QCOMPARE(received.count(), 2);
        QCOMPARE(received.last().at(1).toByteArray(), counting(size));
    }

    void identityReadFillsTheDeviceID()
    {
        attach(0x200000, QByteArray::fromHex("0102030405060708"), UserIdMemory);
        DeviceID id;
        QSignalSpy barcode(&id, &DeviceID::barcodeChanged);
        ReadDeviceIDMemory read(&id, m_device->memoryBlock(UserIdMemory));
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        pump(&read);
        QCOMPARE(received.count(), 1);
        QCOMPARE(id.id(), QString("0102030405060708"));
        QCOMPARE(id.barcode(), 197121u);
        QCOMPARE(barcode.count(), 1);
    }

    void recordingEndsAtTheNextMarker()
    {
        QByteArray memory = erased();
        const QByteArray recording = QByteArray(1, char(0xFF)) + stamp() + counting(8);
        memory.replace(8, recording.size(), recording);
        attach(External, memory, ExternalMemory);
        ReadFieldMemory read(External + 8);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        pump(&read);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toByteArray(), recording);

        // Nothing new written: one exchange delivers the same bytes again.
        QCOMPARE(pump(&read), 1);
        QCOMPARE(received.last().at(1).toByteArray(), recording);

        // The meter writes on: the next read resumes at the first unwritten byte.
        const QByteArray more = QByteArray::fromHex("0102030405060708");
        m_memory->bytes.replace(8 + recording.size(), more.size(), more);
        m_memory->requestedLengths.clear();
        pump(&read);
        QCOMPARE(received.last().at(1).toByteArray(), recording + more);
        QCOMPARE(m_memory->requestedLengths.size(), 1);
    }

    void recordingWithoutMarkerStopsAfterOneReply()
    {
        QByteArray memory = erased();
        memory.replace(100, 10, counting(10).replace(0, 1, "\x12"));
        attach(External, memory, ExternalMemory);
        ReadFieldMemory read(External + 100);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        QCOMPARE(pump(&read), 1);
        QCOMPARE(received.first().at(1).toByteArray(), memory.mid(100, 10));
    }

    // A recording that runs into the next sector: the meter pads field data to whole 4-byte
    // readings before the sector end, keeps a bookkeeping byte at the sector start and repeats the
    // recording's header after it.
    void recordingCrossesASector_data()
    {
        QTest::addColumn<bool>("field");
        QTest::addColumn<int>("padding");
        QTest::newRow("field, 4 padding bytes") << true << 4;
        QTest::newRow("field, 1 padding byte") << true << 1;
        QTest::newRow("audio, sector filled to its last byte") << false << 0;
        QTest::newRow("audio, 1 padding byte") << false << 1;
        QTest::newRow("field ending 5 bytes before the sector end") << true << 5;
        QTest::newRow("audio ending 2 bytes before the sector end") << false << 2;
    }
    void recordingCrossesASector()
    {
        QFETCH(bool, field);
        QFETCH(int, padding);
        QByteArray memory = erased();
        const QByteArray header = QByteArray(1, char(0xFF)) + stamp();
        const uint32_t start = Sector - 40; // relative
        const int firstPart = 40 - 7 - padding;
        memory.replace(int(start), 7, header);
        memory.replace(int(start) + 7, firstPart, counting(firstPart));
        memory.replace(int(Sector) + 1, 7, header); // repeat after the bookkeeping byte
        const QByteArray secondPart = QByteArray::fromHex("0a0b0c0d0e0f1011121314");
        memory.replace(int(Sector) + 8, secondPart.size(), secondPart);
        attach(External, memory, ExternalMemory);

        std::unique_ptr<ReadMemory> read;
        if (field)
            read = std::make_unique<ReadFieldMemory>(External + start);
        else
            read = std::make_unique<ReadAudioMemory>(External + start);
        QSignalSpy received(read.get(), &ReadMemory::dataReceived);
        pump(read.get());
        QCOMPARE(received.count(), 1);
        // A 0xFF in the last write chunk of a sector is padding; anywhere else it ends the entry.
        const int chunk = field ? 4 : 1;
        const QByteArray expected = padding <= chunk ? header + counting(firstPart) + secondPart
                                                     : header + counting(firstPart);
        QCOMPARE(received.first().at(1).toByteArray().toHex(), expected.toHex());
    }

    // The meter is still writing: its next reading will go into the last 4 bytes of the sector,
    // which still read 0xFF. The read jumps over them to the next sector, finds nothing there
    // yet, and must look at those bytes again next time instead of missing the reading.
    void liveRecordingDoesNotMissTheLastReadingOfASector()
    {
        QByteArray memory = erased();
        const QByteArray header = QByteArray(1, char(0xFF)) + stamp();
        const int start = int(Sector) - 7 - 40; // data ends 4 bytes before the sector end
        memory.replace(start, 7, header);
        memory.replace(start + 7, 36, QByteArray::fromHex("01020003").repeated(9));
        attach(External, memory, ExternalMemory);
        ReadFieldMemory read(External + uint32_t(start));
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        pump(&read);
        QCOMPARE(received.last().at(1).toByteArray().size(), 7 + 36);

        // The meter writes the reading into the sector's last 4 bytes, then goes on in the next.
        m_memory->bytes.replace(int(Sector) - 4, 4, QByteArray::fromHex("05060007"));
        m_memory->bytes.replace(int(Sector) + 1, 7, header);
        m_memory->bytes.replace(int(Sector) + 8, 4, QByteArray::fromHex("08090010"));
        pump(&read);
        QCOMPARE(received.last().at(1).toByteArray().toHex(),
                 (header + QByteArray::fromHex("01020003").repeated(9) +
                  QByteArray::fromHex("0506000708090010"))
                     .toHex());
    }

    // Progress against the bound: a block read counts against its size; a recording read against
    // where the next recording begins (known to the catalogue), or the memory's end when that is
    // not known. Here one report per exchange.
    void progressReportsEveryExchange_data()
    {
        QTest::addColumn<bool>("block");
        QTest::addColumn<bool>("bounded");
        QTest::newRow("block of 300 bytes") << true << false;
        QTest::newRow("recording across a sector, next one known") << false << true;
        QTest::newRow("recording across a sector, next one not known") << false << false;
    }
    void progressReportsEveryExchange()
    {
        QFETCH(bool, block);
        QFETCH(bool, bounded);
        std::unique_ptr<ReadMemory> read;
        qint64 finalBytes = 0;
        qint64 expectedFirst = 0;
        if (block) {
            attach(0x1000, counting(300), ProgramMemory);
            read = std::make_unique<ReadBlockMemory>(m_device->memoryBlock(ProgramMemory),
                                                     Device::FLASH);
            finalBytes = expectedFirst = 300;
        } else {
            // A recording that begins 200 bytes before a sector's end and goes on after the
            // sector's bookkeeping bytes; the next recording follows it at once.
            QByteArray memory = erased();
            const QByteArray header = QByteArray(1, char(0xFF)) + stamp();
            const int start = int(Sector) - 200;
            memory.replace(start, 7, header);
            memory.replace(start + 7, 189, counting(189)); // 4 padding bytes stay 0xFF
            memory.replace(int(Sector) + 1, 7, header);
            memory.replace(int(Sector) + 8, 100, counting(100));
            const int next = int(Sector) + 108;
            memory.replace(next, 7, QByteArray(1, char(0xFF)) + stamp());
            attach(External, memory, ExternalMemory);
            auto recording = std::make_unique<ReadFieldMemory>(External + uint32_t(start));
            if (bounded)
                recording->setEndBound(External + uint32_t(next));
            read = std::move(recording);
            finalBytes = next - start;
            expectedFirst = bounded ? finalBytes : qint64(ExternalSize) - start;
        }
        read->setProgressInterval(0);
        QSignalSpy reports(read.get(), &ReadMemory::progress);
        QSignalSpy received(read.get(), &ReadMemory::dataReceived);
        const int exchanges = pump(read.get());
        QCOMPARE(received.count(), 1);
        QCOMPARE(reports.count(), exchanges);
        QCOMPARE(reports.first().at(1).toLongLong(), expectedFirst);
        checkProgress(reports, finalBytes);

        // Sent again with nothing new: it ends at once, where it was.
        reports.clear();
        pump(read.get());
        checkProgress(reports, finalBytes);
    }

    // Reports come at most once per interval, and always at the read's end; none when turned off.
    void progressIsThrottled_data()
    {
        QTest::addColumn<int>("interval");
        QTest::newRow("default interval") << int(ReadMemory::DefaultProgressIntervalMs);
        QTest::newRow("turned off") << -1;
    }
    void progressIsThrottled()
    {
        QFETCH(int, interval);
        attach(0x1000, counting(58 * 2000), ProgramMemory);
        ReadBlockMemory read(m_device->memoryBlock(ProgramMemory), Device::FLASH);
        read.setProgressInterval(interval);
        QSignalSpy reports(&read, &ReadMemory::progress);
        QElapsedTimer clock;
        clock.start();
        const int exchanges = pump(&read);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(exchanges > 2000);
        if (interval < 0) {
            QCOMPARE(reports.count(), 0);
            return;
        }
        // The first reply reports, then one per interval passed, then the end.
        QVERIFY2(
            reports.count() <= 2 + elapsed / interval,
            qPrintable(QStringLiteral("%1 reports in %2 ms").arg(reports.count()).arg(elapsed)));
        checkProgress(reports, 58 * 2000);
    }

    // A cancelled read ends at its next exchange with one failure notification and keeps nothing
    // of that reply; sent again, it resumes and delivers the whole block, every byte once.
    void cancelEndsTheReadOnce_data()
    {
        QTest::addColumn<int>("cancelAt"); // the request during which the read is cancelled
        QTest::newRow("before its first request") << 0;
        QTest::newRow("with a reply in transfer") << 3;
    }
    void cancelEndsTheReadOnce()
    {
        QFETCH(int, cancelAt);
        attach(0x1000, counting(58 * 10), ProgramMemory);
        ReadBlockMemory read(m_device->memoryBlock(ProgramMemory), Device::FLASH);
        auto memory = m_memory;
        int requests = 0;
        m_device->setResponder([&, memory](const QByteArray& r) {
            if (++requests == cancelAt)
                read.setCancelled(true); // the request is out, its reply not yet read
            return (*memory)(r);
        });
        if (cancelAt == 0)
            read.setCancelled(true);
        QSignalSpy sendFailed(&read, &Message::sendFailed);
        QSignalSpy receiveFailed(&read, &Message::receiveFailed);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        QCOMPARE(pump(&read), qMax(1, cancelAt));
        QCOMPARE(sendFailed.count() + receiveFailed.count(), 1);
        QCOMPARE((cancelAt == 0 ? sendFailed : receiveFailed).first().first().value<uchar>(),
                 uchar(255));
        QCOMPARE(received.count(), 0);

        read.setCancelled(false);
        pump(&read);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toByteArray(), counting(58 * 10));
    }

    void readPastTheRegionEndContinuesAtItsStart()
    {
        // Position p of a reply stands for address A + p whatever the reply length, so the short
        // reply at the region end moves the read past it; the read goes on at the region start,
        // where the erased first sector ends it at once.
        QByteArray memory = erased();
        const QByteArray recording = QByteArray(1, char(0xFF)) + stamp() + counting(13);
        memory.replace(int(ExternalSize) - 20, 20, recording);
        attach(External, memory, ExternalMemory);
        ReadAudioMemory read(External + ExternalSize - 20);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        QCOMPARE(pump(&read), 2);
        QCOMPARE(m_memory->requestedLengths, QList<int>({20, 58}));
        QCOMPARE(m_device->written().last().mid(2, 4), QByteArray::fromHex("000000f0"));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().at(1).toByteArray(), recording);
    }

    void unusableReadsFailOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("warning");
        QTest::newRow("unknown memory type") << 0 << "Unknown memory type 0x7";
        QTest::newRow("no external memory block")
            << 1 << "The meter reported no external memory block; recordings cannot be read.";
    }
    void unusableReadsFailOnce()
    {
        QFETCH(int, kind);
        QFETCH(QString, warning);
        attach(0x1000, counting(64), ProgramMemory);
        std::unique_ptr<ReadMemory> read;
        if (kind == 0)
            read = std::make_unique<ReadBlockMemory>(m_device->memoryBlock(ProgramMemory),
                                                     Device::MemoryType(7));
        else
            read = std::make_unique<ReadFieldMemory>(External);
        QSignalSpy sendFailed(read.get(), &Message::sendFailed);
        QSignalSpy received(read.get(), &ReadMemory::dataReceived);
        QTest::ignoreMessage(QtWarningMsg, warning.toLatin1());
        QCOMPARE(pump(read.get()), 1);
        QCOMPARE(sendFailed.count(), 1);
        QCOMPARE(sendFailed.first().first().value<uchar>(), uchar(255));
        QCOMPARE(received.count(), 0);
        QVERIFY(m_device->written().isEmpty());
    }

    void oddReplyLengthsAddNothing_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("0") << 0;
        QTest::newRow("59") << 59;
        QTest::newRow("255") << 255;
    }
    void oddReplyLengthsAddNothing()
    {
        QFETCH(int, length);
        attach(External, erased(), ExternalMemory);
        m_device->setResponder([length](const QByteArray&) {
            QByteArray reply(64, char(0xFF));
            reply[0] = 7;
            reply[1] = 8, reply[2] = 0, reply[3] = 0, reply[4] = char(0xF0);
            reply[5] = char(length);
            return QList<QByteArray>{reply};
        });
        ReadFieldMemory read(External + 8);
        QSignalSpy received(&read, &ReadMemory::dataReceived);
        QCOMPARE(pump(&read), 1);
        QCOMPARE(received.count(), 1);
        QVERIFY(received.first().at(1).toByteArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ReadMemoryTest)
#include "tst_readmemory.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "BootloaderInfo.h"
#include "ExtendedInfo.h"
#include "ScriptedTransport.h"
#include "TestDevice.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Meter = ScriptedTransport<TestDevice>;

// Plain copy of one region record, used both to build a reply and to check what came back from it.
struct Region
{
    int type;
    quint32 address;
    quint32 size;
};

// A bootloader query reply: @1 bytes per packet, @2 family, @3.. up to six 9-byte region records
// (type, address, size; little-endian), @57 version flag. Unlisted records stay zero.
QByteArray bootReply(int bytesPerPacket, int family, const QList<Region>& regions,
                     int versionFlag = 0xA5, int command = 2)
{
    // The seven-parameter layout has room for six records: they start at 3, 12, 21, 30, 39 and 48,
    // and the last one ends at 56, just below the flag. A seventh record would begin on the flag's
    // own byte, so a list must hold at most six.
    QByteArray r = report({command, bytesPerPacket, family});
    int offset = 3;
    for (const Region& region : regions) {
        r[offset] = char(region.type);
        for (int i = 0; i < 4; ++i) {
            // The cast to char keeps the low eight bits of the shifted value, so the lowest byte
            // goes first: address 0x00F00000 is stored as 00 00 F0 00.
            r[offset + 1 + i] = char(region.address >> (8 * i));
            r[offset + 5 + i] = char(region.size >> (8 * i));
        }
        offset += 9;
    }
    r[57] = char(versionFlag);
    return r;
}

// One region of each kind, with addresses and sizes that tell them apart, then the end marker.
const QList<Region> allKinds{{1, 0x00000000, 0x8000},   {2, 0x00F00000, 0x100},
                             {3, 0x00300000, 0x0E},     {4, 0x00200000, 0x08},
                             {5, 0x12345678, 0x200000}, {255, 0, 0}};

} // namespace

// Lets a list of regions travel inside a QVariant, which is how addColumn and QFETCH hand it from
// a data slot to its test. It has to stand outside the namespace and before the first use in a
// data slot.
Q_DECLARE_METATYPE(QList<Region>)

class BootloaderQueriesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots by itself. A slot whose name ends in _data fills the table
    // for the slot it is named after, which then runs once for each row.
    void familySizes_data();
    void familySizes();
    void familyTwoSizesStay();
    void regionsKeptAsReported();
    void regionScanEnds_data();
    void regionScanEnds();
    void sizeCap_data();
    void sizeCap();
    void foreignCommandChangesNothing();
    void foreignReportReadPast();
    void extendedInfoKeptWhole();
    void extendedInfoForeignCommand();
};

// In these rows the blocks of type 1 and 4 take the flash bytes per address, type 3 takes the
// configuration value, and types 2 and 5 stay at 1. Family 4 tells the sources apart: flash 2 and
// configuration 1 give 2, 1, 1, 2, 1.
void BootloaderQueriesTest::familySizes_data()
{
    QTest::addColumn<int>("family");
    // Bytes per address of the blocks of type 1..5.
    QTest::addColumn<QList<int>>("bytesPerAddress");
    // flashBytesPerWord, flashBytesPerAddress, configBytesPerWord, configBytesPerAddress.
    QTest::addColumn<QList<int>>("sizes");

    using L = QList<int>;
    QTest::newRow("family 1") << 1 << L{1, 1, 1, 1, 1} << L{2, 1, 2, 1};
    QTest::newRow("family 2") << 2 << L{2, 1, 2, 2, 1} << L{4, 2, 4, 2};
    QTest::newRow("family 3") << 3 << L{1, 1, 1, 1, 1} << L{4, 1, 2, 1};
    QTest::newRow("family 4") << 4 << L{2, 1, 1, 2, 1} << L{2, 2, 2, 1};
    // A family number outside 1 to 4 is not an error: the exchange succeeds and the sizes are
    // those of family 1, while the number itself is still reported as 9.
    QTest::newRow("unknown family like 1") << 9 << L{1, 1, 1, 1, 1} << L{2, 1, 2, 1};
}

void BootloaderQueriesTest::familySizes()
{
    QFETCH(int, family);
    QFETCH(QList<int>, bytesPerAddress);
    QFETCH(QList<int>, sizes);

    Meter meter;
    BootloaderInfo query;
    // The reply is queued first because the exchange takes its answer from the script.
    meter.queueReport(bootReply(56, family, allKinds));
    QCOMPARE(meter.exchange(&query), Device::Success);
    // The request is 65 bytes: a leading zero, command 2 and zero fill. Reading it with value(0)
    // yields an empty array when nothing was written, so the comparison fails instead of the list
    // access.
    QCOMPARE(meter.written().value(0), report({0, 2}).leftJustified(65, '\0'));

    QCOMPARE(int(meter.family()), family);
    const DeviceInformation* details = meter.details();
    QCOMPARE(int(details->bytesPerPacket), 56);
    QCOMPARE((QList<int>{details->flashBytesPerWord, details->flashBytesPerAddress,
                         details->configBytesPerWord, details->configBytesPerAddress}),
             sizes);
    // The EEPROM sizes are 1 in every row, so they are checked here and have no column.
    QCOMPARE(int(details->eepromBytesPerWord), 1);
    QCOMPARE(int(details->eepromBytesPerAddress), 1);

    for (int i = 0; i < 5; ++i) {
        // Block types count from 1 and the lists from 0, so entry i describes type i + 1. This
        // relies on the order of the records in allKinds.
        const MemoryBlockType type = MemoryBlockType(i + 1);
        QVERIFY(meter.hasMemory(type));
        const MemoryBlock* block = meter.memoryBlock(type);
        // A type without a block yields a null pointer, so this check has to come before the block
        // is read.
        QVERIFY(block);
        QCOMPARE(int(block->type), i + 1);
        QCOMPARE(block->address, allKinds[i].address);
        QCOMPARE(block->size, allKinds[i].size);
        QCOMPARE(int(block->bytesPerAddress), bytesPerAddress[i]);
    }
}

void BootloaderQueriesTest::familyTwoSizesStay()
{
    // The configuration sizes change only for family 2; a later family-1 meter on the same device
    // object keeps them, while its flash sizes go back to 2 and 1.
    Meter meter;
    BootloaderInfo query;
    meter.queueReport(bootReply(56, 2, allKinds));
    QCOMPARE(meter.exchange(&query), Device::Success);
    // The same query and meter are used again on purpose: a fresh meter would start with its own
    // default sizes and could not show what is carried over. The packet size changes from 56 to 32
    // to prove that the second reply was taken in.
    meter.queueReport(bootReply(32, 1, allKinds));
    QCOMPARE(meter.exchange(&query), Device::Success);

    const DeviceInformation* details = meter.details();
    QCOMPARE(int(details->bytesPerPacket), 32);
    QCOMPARE(int(details->flashBytesPerWord), 2);
    QCOMPARE(int(details->flashBytesPerAddress), 1);
    QCOMPARE(int(details->configBytesPerWord), 4);
    QCOMPARE(int(details->configBytesPerAddress), 2);
    // The blocks are built from the sizes held at that moment, so the kept configuration size
    // reaches the new block: 2 here, where a first exchange with family 1 gives 1. The program
    // block follows the flash size back to 1.
    QCOMPARE(int(meter.memoryBlock(ConfigMemory)->bytesPerAddress), 2);
    QCOMPARE(int(meter.memoryBlock(ProgramMemory)->bytesPerAddress), 1);
}

// Checks the query's own copy of the reply, which holds the raw records. The blocks on the device
// are a processed form of the same records, with capped sizes.
void BootloaderQueriesTest::regionsKeptAsReported()
{
    Meter meter;
    BootloaderInfo query;
    // The spies must exist before the exchange, since they record only what is emitted after they
    // are made.
    QSignalSpy regionsSpy(&query, &BootloaderInfo::memoryRegionsChanged);
    QSignalSpy familySpy(&query, &BootloaderInfo::deviceFamilyChanged);
    QSignalSpy flagSpy(&query, &BootloaderInfo::versionFlagChanged);

    // A flag other than 0xA5 is stored like any other; the sixth record is read too.
    const QList<Region> regions{{1, 0x1000, 0x2000}, {5, 0x0, 0xFFFFFFFF},
                                {4, 0x00200000, 8},  {2, 0xF00000, 0x400},
                                {3, 0x300000, 0x10}, {255, 0xAABBCCDD, 0x11223344}};
    meter.queueReport(bootReply(56, 2, regions, 0x42));
    QCOMPARE(meter.exchange(&query), Device::Success);

    QCOMPARE(int(query.versionFlag()), 0x42);
    QCOMPARE(query.deviceFamily(), Family2);
    QCOMPARE(flagSpy.count(), 1);
    QCOMPARE(flagSpy.at(0).at(0).value<uchar>(), uchar(0x42));
    QCOMPARE(familySpy.count(), 1);
    QCOMPARE(familySpy.at(0).at(0).value<uchar>(), uchar(2));

    const std::vector<MemoryRegion> kept = query.memoryRegions();
    // The end marker counts as a record here: all six are kept, and the marker's address and size
    // are kept with it although they describe no memory.
    QCOMPARE(int(kept.size()), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(int(kept[size_t(i)].type), regions[i].type);
        QCOMPARE(quint32(kept[size_t(i)].address), regions[i].address);
        QCOMPARE(quint32(kept[size_t(i)].size), regions[i].size);
    }
    // The list is announced once as a whole, not once per record, and the signal carries the
    // complete list.
    QCOMPARE(regionsSpy.count(), 1);
    const auto signalled = regionsSpy.at(0).at(0).value<std::vector<MemoryRegion>>();
    QCOMPARE(int(signalled.size()), 6);
    // The full 32-bit size survives in the signal, although the device's block for such a region
    // is limited to 0x0FFFFFFF.
    QCOMPARE(quint32(signalled[1].size), 0xFFFFFFFFu);

    // The same values through the meta-object system, as the screens see them.
    QCOMPARE(query.property("versionFlag").value<uchar>(), uchar(0x42));
    QCOMPARE(query.property("memoryRegions").value<std::vector<MemoryRegion>>().size(), size_t(6));
}

void BootloaderQueriesTest::regionScanEnds_data()
{
    QTest::addColumn<QList<Region>>("regions");
    QTest::addColumn<QList<int>>("blockTypes"); // the types that got a block
    QTest::addColumn<QString>("warning");

    // The scan stops at the unknown type 6, so the valid type 5 record behind it gets no block,
    // while the type 1 block made before it stays.
    QTest::newRow("unknown type in the second record")
        << QList<Region>{{1, 0, 0x8000}, {6, 0x100, 0x10}, {5, 0, 0x1000}} << QList<int>{1}
        << "Unknown memory region type 6";
    QTest::newRow("unknown type first") << QList<Region>{{0, 0, 0x10}, {1, 0, 0x8000}}
                                        << QList<int>{} << "Unknown memory region type 0";
    QTest::newRow("end marker stops silently")
        << QList<Region>{{1, 0, 0x8000}, {4, 0x200000, 8}, {255, 0, 0}, {5, 0, 0x1000}}
        << QList<int>{1, 4} << QString();
    // The scan is bounded by six records as well as by the marker. Type 5 appears twice, at
    // addresses 0 and 9, to show which of the two a lookup returns.
    QTest::newRow("six records, no end marker")
        << QList<Region>{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}, {5, 9, 6}}
        << QList<int>{1, 2, 3, 4, 5} << QString();
    // A zero-filled reply: the first record has type 0.
    QTest::newRow("no records at all")
        << QList<Region>{} << QList<int>{} << "Unknown memory region type 0";
}

void BootloaderQueriesTest::regionScanEnds()
{
    QFETCH(QList<Region>, regions);
    QFETCH(QList<int>, blockTypes);
    QFETCH(QString, warning);

    Meter meter;
    // Blocks from an earlier handshake are dropped.
    MemoryBlock old;
    // The old block uses type 5 and an address that no row reports, so a leftover would show up
    // either as an unexpected block or as a wrong address.
    old.type = ExternalMemory;
    old.address = 0xDEAD;
    meter.addMemoryBlock(old);

    BootloaderInfo query;
    meter.queueReport(bootReply(56, 1, regions));
    // The expected warning has to be announced before the exchange that prints it. Qt Test also
    // fails the row if an announced message never arrives.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toLatin1().constData());
    // An unknown region type ends the scan but does not fail the exchange, even when it is the
    // first record and no block results.
    QCOMPARE(meter.exchange(&query), Device::Success);

    for (int type = 1; type <= 5; ++type)
        QCOMPARE(meter.hasMemory(MemoryBlockType(type)), blockTypes.contains(type));
    if (blockTypes.contains(ExternalMemory))
        QCOMPARE(meter.memoryBlock(ExternalMemory)->address, 0u); // the first of two
    else
        QVERIFY(!meter.memoryBlock(ExternalMemory));
}

// The size is clamped, not masked: 0x10000000 becomes 0x0FFFFFFF, whereas masking with the cap
// would give 0. The last two rows pin the boundary, where sizes up to the cap pass unchanged.
void BootloaderQueriesTest::sizeCap_data()
{
    QTest::addColumn<quint32>("reported");
    QTest::addColumn<quint32>("kept");

    QTest::newRow("largest") << 0xFFFFFFFFu << 0x0FFFFFFFu;
    QTest::newRow("just above the cap") << 0x10000000u << 0x0FFFFFFFu;
    QTest::newRow("at the cap") << 0x0FFFFFFFu << 0x0FFFFFFFu;
    QTest::newRow("below the cap") << 0x0FFFFFFEu << 0x0FFFFFFEu;
}

void BootloaderQueriesTest::sizeCap()
{
    QFETCH(quint32, reported);
    QFETCH(quint32, kept);

    Meter meter;
    BootloaderInfo query;
    meter.queueReport(bootReply(56, 1, {{5, 0, reported}, {255, 0, 0}}));
    QCOMPARE(meter.exchange(&query), Device::Success);

    // Only the device's block is capped; the query goes on reporting the size as the meter sent
    // it.
    QCOMPARE(meter.memoryBlock(ExternalMemory)->size, kept);
    QCOMPARE(quint32(query.memoryRegions().at(0).size), reported);
}

// Fills the meter with recognisable old values, then hands the query a reply that carries command
// 12 instead of 2. The refusal has to come before the first change to either object.
void BootloaderQueriesTest::foreignCommandChangesNothing()
{
    Meter meter;
    meter.details()->bytesPerPacket = 7;
    MemoryBlock old;
    old.type = UserIdMemory;
    old.address = 0x200000;
    meter.addMemoryBlock(old);

    BootloaderInfo query;
    QSignalSpy regionsSpy(&query, &BootloaderInfo::memoryRegionsChanged);
    QSignalSpy familySpy(&query, &BootloaderInfo::deviceFamilyChanged);
    QSignalSpy flagSpy(&query, &BootloaderInfo::versionFlagChanged);

    Response reply;
    const QByteArray bytes = bootReply(56, 2, allKinds, 0xA5, 12);
    std::memcpy(reply.bytes, bytes.constData(), size_t(bytes.size()));
    QTest::ignoreMessage(QtWarningMsg, "Received incorrect response type.");
    // The reply goes straight to read() because an exchange would skip a foreign report and wait
    // for the next one, hiding this return value.
    QCOMPARE(query.read(&reply, &meter), Message::IncorrectCommand);

    // Counts cannot be negative, so a sum of zero means that none of the three signals was
    // emitted.
    QCOMPARE(regionsSpy.count() + familySpy.count() + flagSpy.count(), 0);
    QVERIFY(query.memoryRegions().empty());
    QCOMPARE(query.deviceFamily(), UnknownFamily);
    QCOMPARE(int(query.versionFlag()), 0);
    QCOMPARE(int(meter.family()), 0);
    QCOMPARE(int(meter.details()->bytesPerPacket), 7);
    // The old block is still there and no program block was added, so the block list was neither
    // cleared nor rebuilt.
    QCOMPARE(meter.memoryBlock(UserIdMemory)->address, 0x200000u);
    QVERIFY(!meter.hasMemory(ProgramMemory));
}

void BootloaderQueriesTest::foreignReportReadPast()
{
    // A stray report for another command is read past; the query's own reply still counts.
    Meter meter;
    BootloaderInfo query;
    meter.queueReport(bootReply(56, 2, allKinds, 0xA5, 12));
    meter.queueReport(bootReply(40, 1, allKinds));
    QTest::ignoreMessage(QtWarningMsg, "Received incorrect response type.");
    QCOMPARE(meter.exchange(&query), Device::Success);
    // The two replies differ in packet size and family, so 40 and Family1 can only come from the
    // second one.
    QCOMPARE(int(meter.details()->bytesPerPacket), 40);
    QCOMPARE(query.deviceFamily(), Family1);
}

void BootloaderQueriesTest::extendedInfoKeptWhole()
{
    Meter meter;
    ExtendedInfo query;
    QCOMPARE(query.extendedInfo()->bootloaderMajor, uint8_t(0));
    QSignalSpy spy(&query, &ExtendedInfo::extendedInfoAvailable);

    QByteArray reply = report({12, 3, 2, 7, 1});
    // The filler runs from 15 at index 5 to 189 at index 63 without repeating, so a shifted or
    // missing byte would show in the comparison of the whole reply.
    for (int i = 5; i < 64; ++i)
        reply[i] = char(i * 3);
    meter.queueReport(reply);
    QCOMPARE(meter.exchange(&query), Device::Success);
    QCOMPARE(meter.written().value(0), report({0, 12}).leftJustified(65, '\0'));

    const ExtendedQueryInfo* info = query.extendedInfo();
    QCOMPARE(int(info->command), 12);
    QCOMPARE(int(info->bootloaderMinor), 3);
    QCOMPARE(int(info->bootloaderMajor), 2);
    QCOMPARE(int(info->firmwareMinor), 7);
    QCOMPARE(int(info->firmwareMajor), 1);
    const QByteArray kept(reinterpret_cast<const char*>(info), int(sizeof(ExtendedQueryInfo)));
    // The structure is one byte longer than the reply, and that last byte has to stay zero.
    QCOMPARE(kept, reply + QByteArray(1, '\0'));

    QCOMPARE(spy.count(), 1);
    // The signal and the property hand out the query's own pointer, not a copy of the structure.
    QCOMPARE(spy.at(0).at(0).value<const ExtendedQueryInfo*>(), info);
    QCOMPARE(query.property("extendedInfo").value<const ExtendedQueryInfo*>(), info);
}

void BootloaderQueriesTest::extendedInfoForeignCommand()
{
    Meter meter;
    ExtendedInfo query;
    QSignalSpy spy(&query, &ExtendedInfo::extendedInfoAvailable);

    Response reply;
    // Command 2 belongs to the other query. The 9 sits where the minor bootloader version would be
    // read, so the zero checked at the end shows that nothing was copied before the command was
    // tested.
    reply.bytes[0] = 2;
    reply.bytes[1] = 9;
    QTest::ignoreMessage(QtWarningMsg, "Received incorrect response type.");
    QCOMPARE(query.read(&reply, &meter), Message::IncorrectCommand);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(int(query.extendedInfo()->command), 0);
    QCOMPARE(int(query.extendedInfo()->bootloaderMinor), 0);
}

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BootloaderQueriesTest)
#include "tst_bootloaderqueries.moc"

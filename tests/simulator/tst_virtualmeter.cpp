// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual meter on the wire: what it answers to every command, its header walk, the bus
// events of restart and erase, its clock, and the faults it can play.

#include "DemoMeter.h"
#include "ImageScanner.h"
#include "ImageWriter.h"
#include "MeterImage.h"
#include "SimulatorOptions.h"
#include "VirtualMeter.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

namespace {

// Longest wait for a reply that is expected. Tests that expect silence pass a much shorter wait,
// because they have to sit it out.
constexpr int ReplyWaitMs = 2000;

// A setting that does not parse is a mistake in the test itself, so it ends the whole program with
// the parser's message instead of failing a single check.
SimulatorOptions optionsFor(const QString& setting)
{
    SimulatorOptions options;
    QString error;
    if (!SimulatorOptions::parse(setting, &options, &error))
        qFatal("bad test setting %s: %s", qPrintable(setting), qPrintable(error));
    return options;
}

// A meter over image with the options of setting, its link open.
std::unique_ptr<VirtualMeter> openMeter(const MeterImage& image,
                                        const QString& setting = "demo,frozen")
{
    // The memory comes from image alone. The word "demo" in a setting only satisfies the parser
    // here and brings no demo recordings with it.
    auto meter = std::make_unique<VirtualMeter>(image, optionsFor(setting));
    meter->open();
    return meter;
}

// An output report from the hexadecimal bytes after the report number.
QByteArray report(const QByteArray& hexFromCommand)
{
    // 65 bytes are the report number, which is 0, and 64 bytes of payload. The command lands at
    // index 1 and what the caller leaves out stays 0, so "0c" becomes 00 0c 00 and so on.
    QByteArray bytes(65, '\0');
    const QByteArray payload = QByteArray::fromHex(hexFromCommand);
    bytes.replace(1, payload.size(), payload);
    return bytes;
}

// Returns what write() returned: 65 when the meter took the whole report, -1 when it refused it or
// the link is down.
int send(VirtualMeter& meter, const QByteArray& hexFromCommand)
{
    const QByteArray bytes = report(hexFromCommand);
    return meter.write(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

// One input report, or an empty array when none came (result says why: 0 or -1).
QByteArray receive(VirtualMeter& meter, int waitMs = ReplyWaitMs, int* result = nullptr)
{
    QByteArray bytes(64, '\0');
    const int n = meter.read(reinterpret_cast<uchar*>(bytes.data()), bytes.size(), waitMs);
    if (result)
        *result = n;
    // Anything but a full report becomes an empty array. Silence (0) and a dead link (-1) then
    // look alike, so a test that must tell them apart passes result.
    return n == 64 ? bytes : QByteArray();
}

// Reads the oldest waiting report, so the reply only belongs to this request when no earlier reply
// is still unread. A refused write gives an empty array at once, without waiting for a reply.
QByteArray exchange(VirtualMeter& meter, const QByteArray& hexFromCommand)
{
    if (send(meter, hexFromCommand) != 65)
        return QByteArray();
    return receive(meter);
}

// Low byte first, as the meter expects addresses in requests: 0xF0000000 becomes 00 00 00 f0.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

// Starts with the highest byte and shifts down to the lowest. The cast to uchar matters where char
// is signed: a byte such as 0xF0 would otherwise be extended with ones and spoil the upper bits.
quint32 readLe32(const QByteArray& bytes, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

// High byte first. The header reply mixes both orders: the recording's address is stored this way,
// while the address to go on from is stored low byte first.
quint32 readBe32(const QByteArray& bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

// Puts the tens in the upper half and the units in the lower half, so 59 becomes 0x59. Valid for 0
// to 99.
uchar bcd(int value)
{
    return uchar((value / 10) << 4 | value % 10);
}

// The stamp of a UTC time as the host writes it.
QByteArray stampOf(const QDateTime& utc)
{
    const QDate d = utc.date();
    const QTime t = utc.time();
    // Year, month, day, hour, minute and second in BCD, with bit 0x80 set in the seconds.
    // 2024-05-01 10:01:00 gives 24 05 01 10 01 80.
    const uchar bytes[] = {bcd(d.year() % 100), bcd(d.month()),  bcd(d.day()),
                           bcd(t.hour()),       bcd(t.minute()), uchar(bcd(t.second()) | 0x80)};
    return QByteArray(reinterpret_cast<const char*>(bytes), 6);
}

// The reverse of stampOf. The masks strip bits that are not part of the number, such as 0x80 in
// the seconds, and the year counts from 2000: 15 08 14 16 00 80 reads as 2015-08-14 16:00:00.
QDateTime timeOf(const QByteArray& stamp)
{
    auto v = [&](int i, uchar mask) {
        const uchar b = uchar(stamp.at(i)) & mask;
        return (b >> 4) * 10 + (b & 0x0F);
    };
    return QDateTime(QDate(2000 + v(0, 0xFF), v(1, 0x1F), v(2, 0x3F)),
                     QTime(v(3, 0x3F), v(4, 0x7F), v(5, 0x7F)), Qt::UTC);
}

// Fixed times for made recordings, counted in seconds from 2024-05-01 10:00 UTC, so the expected
// stamps do not depend on when the test runs.
QDateTime at(int seconds)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(seconds);
}

// One header reply. Kind 1 is a field recording, 2 an audio recording and 0 means that nothing was
// found. Address and stamp count only when kind is not 0, but next is valid in each case, as it
// leads the walk on.
struct WalkStep
{
    int kind;
    quint32 address;
    QByteArray stamp;
    quint32 next;
};

// Walks the headers from the start of the external memory as the catalogue does.
QVector<WalkStep> walk(VirtualMeter& meter)
{
    QVector<WalkStep> steps;
    quint32 address = 0xF0000000;
    // The walk ends when the meter sends it to 0xF0400000, just past the 4 MiB. The limit of 1000
    // steps ends it as well if a reply ever points back to an address already visited.
    while (address < 0xF03FFFFF && steps.size() < 1000) {
        const QByteArray reply = exchange(meter, "0d" + le32(address).toHex() + "3a");
        // A missing or foreign reply ends the walk early with the steps found so far, so callers
        // have to check the number of steps.
        if (reply.isEmpty() || reply.at(0) != 13)
            break;
        // Reply layout: command at 0, next address at 1 to 4, kind at 6, recording address at 7 to
        // 10, stamp at 11 to 16.
        WalkStep step{reply.at(6), readBe32(reply, 7), reply.mid(11, 6), readLe32(reply, 1)};
        steps.append(step);
        address = step.next;
    }
    return steps;
}

// Three recordings: two field recordings one after the other, one audio recording.
MeterImage threeRecordings()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    // The first number of a reading is its distance in seconds from the one before, so a recording
    // starts with 0. Each reading takes 4 bytes in memory, which makes 12 bytes of data here and 8
    // in the next recording.
    writer.addFieldRecording(at(0), {{0, 10, 20}, {1, 11, 21}, {1, 12, 22}}, &error);
    writer.addFieldRecording(at(60), {{1, 13, 23}, {1, 14, 24}}, &error);
    writer.addAudioRecording(at(120), QByteArray::fromHex("7f80817f00"), &error);
    return image;
}

QByteArray bytesOf(const MeterImage& image, quint32 address, int count)
{
    // The external memory starts at address 0xF0000000, so the distance from there is the index
    // into the image.
    return image.external().mid(int(address - 0xF0000000u), count);
}

} // namespace

// Each test builds its own meter and talks to it through the helpers above, so no meter state
// passes from one test to the next. Slots ending in _data fill the table for the test of the same
// name.
class TestVirtualMeter : public QObject
{
    Q_OBJECT

private slots:
    void wireAnswers_data();
    void wireAnswers();
    void headerWalk();
    void headerWalkFromInsideARecording();
    void headerWalkOverALoadedDump();
    void corruptHeader();
    void wholeExternalMemoryReadsBack();
    void smallRegionsReadBack_data();
    void smallRegionsReadBack();
    void clockRead();
    void clockSetIsKeptAcrossRestart();
    void invalidClockIsIgnored();
    void leavesTheBusAndComesBack_data();
    void leavesTheBusAndComesBack();
    void configurationLock();
    void requestsWithoutReply_data();
    void requestsWithoutReply();
    void repliesComeInOrder();
    void malformedWrites();
    void shortReadBuffer();
    void linkDelay();
    void faults_data();
    void faults();
    void unplugAfterAnExchangeWithoutReply();
    void plugFileIsTheCable();
    void stallFileHoldsTheAnswers();
    void recordFileStartsARecording();
    void foreignEcho();
    void liveRecordingGrows();
    void frozenMeterDoesNotGrow();
    void fromSettingAndEnvironment();
    void concurrentPolling();
};

// Each row: the meter's options, a request (bytes from the command on, hexadecimal), and the
// whole 64-byte reply: head, then zeros, then tail (the data field is filled from its end).
void TestVirtualMeter::wireAnswers_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");

    // Each entry has 9 bytes: a region number, its address and its length, both low byte first.
    // Five regions and the end mark make 54 bytes. With command, 3a and family in front, the flag
    // lands at index 57.
    const QByteArray regionsFamily1 = "01"
                                      "00000000"
                                      "00800000" // program, 32 Ki addresses
                                      "02"
                                      "0000f000"
                                      "00010000" // EEPROM 0xF00000, 256
                                      "03"
                                      "00003000"
                                      "0e000000" // configuration 0x300000, 14
                                      "04"
                                      "00002000"
                                      "08000000" // user ID 0x200000, 8
                                      "05"
                                      "000000f0"
                                      "00004000" // external 0xF0000000, 4 MiB
                                      "ff"
                                      "00000000"
                                      "00000000"; // end of list
    QTest::newRow("bootloader query")
        << "demo" << QByteArray("02") << "023a01" + regionsFamily1 + "a5" << QByteArray();
    // Family 2 addresses program, configuration and user ID in 2-byte units.
    QTest::newRow("bootloader query, family 2, flag 0")
        << "demo,family=2,flag=0" << QByteArray("02")
        << QByteArray("023a02"
                      "01"
                      "00000000"
                      "00400000"
                      "02"
                      "0000f000"
                      "00010000"
                      "03"
                      "00003000"
                      "07000000"
                      "04"
                      "00002000"
                      "04000000"
                      "05"
                      "000000f0"
                      "00004000"
                      "ff"
                      "00000000"
                      "00000000"
                      "00")
        << QByteArray();
    // Family 4 differs from family 2 in one region: configuration keeps one byte per address, so
    // its length stays 14, while program and user ID are halved to 0x4000 and 4.
    QTest::newRow("bootloader query, family 4") << "demo,family=4" << QByteArray("02")
                                                << QByteArray("023a04"
                                                              "01"
                                                              "00000000"
                                                              "00400000"
                                                              "02"
                                                              "0000f000"
                                                              "00010000"
                                                              "03"
                                                              "00003000"
                                                              "0e000000"
                                                              "04"
                                                              "00002000"
                                                              "04000000"
                                                              "05"
                                                              "000000f0"
                                                              "00004000"
                                                              "ff"
                                                              "00000000"
                                                              "00000000"
                                                              "a5")
                                                << QByteArray();
    // Bootloader minor, major, firmware minor, major.
    QTest::newRow("extended query")
        << "demo" << QByteArray("0c") << QByteArray("0c02010103") << QByteArray();
    // Both numbers are sent with the minor part first: 2.3 gives 03 02 and 1.7 gives 07 01.
    QTest::newRow("extended query, versions set")
        << "demo,bootloader=2.3,firmware=1.7" << QByteArray("0c") << QByteArray("0c03020701")
        << QByteArray();

    // Memory reads: address (LE), length; the reply echoes the address, then the length.
    QTest::newRow("user ID") << "demo" << QByteArray("070000200008") << QByteArray("070000200008")
                             << QByteArray("6fe2476a420f0301");
    // The request asks for 58 bytes but the region has 4 addresses of 2 bytes. The reply is cut to
    // 8 and says so in its length byte; the address is echoed as sent.
    QTest::newRow("user ID, family 2, asking for 58")
        << "demo,family=2" << QByteArray("07000020003a") << QByteArray("070000200008")
        << QByteArray("6fe2476a420f0301");
    // 7 bytes would end in the middle of an address, so the length is rounded down to 6.
    QTest::newRow("user ID, family 2, whole addresses only")
        << "demo,family=2" << QByteArray("070000200007") << QByteArray("070000200006")
        << QByteArray("6fe2476a420f");
    // Two addresses on means four bytes on, so only the last 4 of the 8 bytes are left.
    QTest::newRow("user ID, family 2, from address 2")
        << "demo,family=2" << QByteArray("07020020003a") << QByteArray("070200200004")
        << QByteArray("420f0301");
    // Address 0x30000B is byte 11 of 14, which leaves 3.
    QTest::newRow("configuration, last 3 bytes")
        << "demo" << QByteArray("070b0030003a") << QByteArray("070b00300003")
        << QByteArray("e00f40");
    // 0x1e asks for 30 bytes, exactly the length of the text at the start of the program region.
    QTest::newRow("program") << "demo" << QByteArray("07000000001e") << QByteArray("07000000001e")
                             << QByteArray("KORVANE VIRTUAL METER FIRMWARE").toHex();
    QTest::newRow("EEPROM") << "demo" << QByteArray("070000f00008") << QByteArray("070000f00008")
                            << QByteArray("01003c0064050001");
    // 58 is the most one reply can carry: 64 bytes less the command, four address bytes and the
    // length.
    QTest::newRow("external, erased")
        << "demo" << QByteArray("07000000f03a") << QByteArray("07000000f03a")
        << QByteArray(58, char(0xFF)).toHex();
    QTest::newRow("external, 16 bytes before its end")
        << "demo" << QByteArray("07f0ff3ff03a") << QByteArray("07f0ff3ff010")
        << QByteArray(16, char(0xFF)).toHex();
    // A length of 0 is not an error reply. It tells a reader that the region is finished, and the
    // read-back tests below stop on it.
    QTest::newRow("external, at its end")
        << "demo" << QByteArray("07000040f03a") << QByteArray("07000040f000") << QByteArray();
    QTest::newRow("no region there")
        << "demo" << QByteArray("07785634123a") << QByteArray("077856341200") << QByteArray();
    QTest::newRow("length 0") << "demo" << QByteArray("07000000f000") << QByteArray("07000000f000")
                              << QByteArray();

    // User triggers: trigger (LE), 0, parameter length, parameters.
    QTest::newRow("status") << "demo" << QByteArray("0a03000000")
                            << QByteArray("0a030000000003"
                                          "03de00")
                            << QByteArray();
    // The battery value comes high byte first: 1023 is 03 ff. The byte after it is 1 when the
    // memory is disabled.
    QTest::newRow("status, full battery, memory disabled")
        << "demo,battery=1023,memory-disabled" << QByteArray("0a03000000")
        << QByteArray("0a030000000003"
                      "03ff01")
        << QByteArray();
    QTest::newRow("public setting, occupational") << "demo" << QByteArray("0a08000000")
                                                  << QByteArray("0a080000000001"
                                                                "00")
                                                  << QByteArray();
    QTest::newRow("public setting, public") << "demo,public" << QByteArray("0a08000000")
                                            << QByteArray("0a080000000001"
                                                          "01")
                                            << QByteArray();
    // The unknown number is echoed with a length of 0, so the host is still answered and does not
    // wait in vain.
    QTest::newRow("unknown trigger") << "demo" << QByteArray("0a34120000")
                                     << QByteArray("0a3412000000"
                                                   "00")
                                     << QByteArray();
    // A parameter length of 6 makes this a request to set the clock; the same trigger with length
    // 0 reads it, as clockRead does. The reply carries no parameters.
    QTest::newRow("clock set") << "demo"
                               << QByteArray("0a0200000000"
                                             "06"
                                             "240501100000")
                               << QByteArray("0a0200000000"
                                             "00")
                               << QByteArray();

    // Header reads of an empty meter: nothing, and where the walk goes on.
    QTest::newRow("header read, empty field area")
        << "demo" << QByteArray("0d000000f03a") << QByteArray("0d000010f0") << QByteArray();
    // With no recording left in the audio area the walk is sent to 0xF0400000, the end of the
    // memory, which ends it.
    QTest::newRow("header read, empty audio area")
        << "demo" << QByteArray("0d000010f03a") << QByteArray("0d000040f0") << QByteArray();
    QTest::newRow("header read past the memory")
        << "demo" << QByteArray("0d000040f03a") << QByteArray("0d000040f0") << QByteArray();
    // An address in front of the memory gets the same answer as its first address: on to the audio
    // area at 0xF0100000.
    QTest::newRow("header read below the memory")
        << "demo" << QByteArray("0d000000003a") << QByteArray("0d000010f0") << QByteArray();
}

void TestVirtualMeter::wireAnswers()
{
    QFETCH(QString, setting);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);

    // The image holds no recordings, so a reply depends only on the setting and the request of the
    // row.
    auto meter = openMeter(MeterImage(), setting);
    QVERIFY(meter->isOpen());
    const QByteArray h = QByteArray::fromHex(head);
    const QByteArray t = QByteArray::fromHex(tail);
    QVERIFY(h.size() + t.size() <= 64);
    // The gap between head and tail is compared too, so leftover bytes from another reply would
    // fail the row.
    const QByteArray expected = h + QByteArray(64 - h.size() - t.size(), '\0') + t;
    QCOMPARE(exchange(*meter, request).toHex(), expected.toHex());
    QCOMPARE(meter->pendingReplyCount(), 0); // exactly one reply
}

void TestVirtualMeter::headerWalk()
{
    const MeterImage image = threeRecordings();
    auto meter = openMeter(image);
    const QVector<WalkStep> steps = walk(*meter);

    // Field A at 0xF0000008 (7 + 12 bytes), field B right after it (7 + 8 bytes), then the end
    // of the field area; audio C at 0xF0100008 (7 + 5 bytes), then the end of the audio area.
    QCOMPARE(steps.size(), 5);
    // The addresses follow from the sizes: 0x08 + 19 = 0x1B, 0x1B + 15 = 0x2A, and for the audio
    // recording 0x08 + 12 = 0x14. Steps of kind 0 have only a next address, so their entries for
    // address and stamp are fillers that the loop skips.
    const int kinds[] = {1, 1, 0, 2, 0};
    const quint32 addresses[] = {0xF0000008, 0xF000001B, 0, 0xF0100008, 0};
    const quint32 next[] = {0xF000001B, 0xF000002A, 0xF0100000, 0xF0100014, 0xF0400000};
    const QDateTime stamps[] = {at(0), at(60), QDateTime(), at(120), QDateTime()};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(steps[i].kind, kinds[i]);
        QCOMPARE(steps[i].next, next[i]);
        if (kinds[i] == 0)
            continue;
        QCOMPARE(steps[i].address, addresses[i]);
        QCOMPARE(timeOf(steps[i].stamp), stamps[i]);
        // The walk reports the stamp stored in front of the recording.
        QCOMPARE(steps[i].stamp, bytesOf(image, addresses[i] + 1, 6));
    }
}

void TestVirtualMeter::headerWalkFromInsideARecording()
{
    auto meter = openMeter(threeRecordings());
    // A walk that starts behind the first byte of a recording must not report that recording. It
    // finds the next one, at 0xF000001B.
    QByteArray reply = exchange(*meter, "0d090000f03a"); // one byte into the first recording
    QCOMPARE(int(reply.at(6)), 1);
    QCOMPARE(readBe32(reply, 7), 0xF000001Bu);
    reply = exchange(*meter, "0d2a0000f03a"); // just after the last field recording
    QCOMPARE(int(reply.at(6)), 0);
    QCOMPARE(readLe32(reply, 1), 0xF0100000u);
}

// A dump as a real meter's might look, loaded from a file: the walk finds what the bytes hold.
void TestVirtualMeter::headerWalkOverALoadedDump()
{
    MeterImage made;
    QByteArray& m = made.external();
    // Replaces as many bytes as it writes, so the memory keeps its size and everything not written
    // stays as the image made it.
    auto put = [&m](quint32 address, const char* hexBytes) {
        const QByteArray bytes = QByteArray::fromHex(hexBytes);
        m.replace(int(address - 0xF0000000u), bytes.size(), bytes);
    };
    // 7 bytes of header and two readings fill 0xF000FFF0 to 0xF000FFFE, just before the sector
    // boundary at 0xF0010000.
    put(0xF000FFF0, "ff150814160080"
                    "03230033"
                    "01240034"); // on into the next sector
    // The header of the same recording again, with the same stamp, near the start of the new
    // sector. The walk must not count it as a recording of its own: the first step has to run on
    // to 0xF001000C.
    put(0xF0010001, "ff150814160080");
    put(0xF0010008, "01250035");
    // Directly after the continued data comes a recording with a later stamp. Its 7 header bytes
    // and one reading of 4 bytes end at 0xF0010017.
    put(0xF001000C, "ff150814170080"
                    "01260036");
    put(0xF0100008, "ff150814180080"
                    "7f80");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dump.bin"));
    QString error;
    // Going through a file also tests that the image loads back as it was saved, since the meter
    // under test is built from the path and not from the object.
    QVERIFY(made.save(path, &error));
    auto meter = VirtualMeter::fromSetting(path + QStringLiteral(",frozen"), &error);
    QVERIFY2(meter, qPrintable(error));
    QVERIFY(meter->open());

    const QVector<WalkStep> steps = walk(*meter);
    QCOMPARE(steps.size(), 5);
    QCOMPARE(steps[0].address, 0xF000FFF0u);
    QCOMPARE(steps[0].next, 0xF001000Cu);
    QCOMPARE(steps[1].address, 0xF001000Cu);
    QCOMPARE(steps[1].next, 0xF0010017u);
    QCOMPARE(timeOf(steps[1].stamp), QDateTime(QDate(2015, 8, 14), QTime(17, 0), Qt::UTC));
    QCOMPARE(steps[2].kind, 0);
    QCOMPARE(steps[3].kind, 2);
    QCOMPARE(steps[3].address, 0xF0100008u);
    QCOMPARE(steps[3].next, 0xF0100011u);
    QCOMPARE(steps[4].kind, 0);
}

void TestVirtualMeter::corruptHeader()
{
    const MeterImage image = threeRecordings();
    // Recordings are counted from 1 over the whole walk, so 2 is the second field recording. Only
    // the stamp in the header reply is changed.
    auto meter = openMeter(image, "demo,frozen,corrupt-header=2");
    const QVector<WalkStep> steps = walk(*meter);
    QCOMPARE(steps.size(), 5);
    QCOMPARE(timeOf(steps[0].stamp), at(0));
    QCOMPARE(timeOf(steps[1].stamp), at(61)); // one second after the stored stamp
    // Step 2 is the end of the field area, so the audio recording is step 3. Its stamp must be
    // untouched.
    QCOMPARE(timeOf(steps[3].stamp), at(120));
    // The recording itself still carries its own stamp.
    const QByteArray reply = exchange(*meter, "071b0000f007");
    QCOMPARE(reply.right(7), QByteArray(1, char(0xFF)) + stampOf(at(60)));
}

// Reading the external block 58 bytes at a time, as a dump does, gives the image back unchanged.
void TestVirtualMeter::wholeExternalMemoryReadsBack()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    QVector<ImageWriter::Reading> readings;
    // 40000 readings of 4 bytes make 160000 bytes of data, so the recording covers more than one
    // sector and takes thousands of reads. Only the first reading has a distance of 0.
    for (int i = 0; i < 40000; ++i)
        readings.append({i == 0 ? 0 : 1, i % 250, (i / 3) % 250});
    QVERIFY(writer.addFieldRecording(at(0), readings, &error));
    QByteArray codes(150000, '\0');
    // The pattern repeats after 253 bytes, out of step with the 58 bytes of a read, so blocks that
    // were swapped or repeated next to each other would not match.
    for (int i = 0; i < codes.size(); ++i)
        codes[i] = char(i % 253);
    QVERIFY(writer.addAudioRecording(at(50000), codes, &error));
    auto meter = openMeter(image);

    QByteArray read;
    quint32 address = 0xF0000000;
    for (;;) {
        const QByteArray reply = exchange(*meter, "07" + le32(address).toHex() + "3a");
        QCOMPARE(readLe32(reply, 1), address);
        const int length = uchar(reply.at(5));
        if (length == 0)
            break;
        // Data sits at the end of the report, so a short reply has zeros between its length byte
        // and the data. Only the last one is short: 4194304 bytes are 72315 full reads and 34
        // bytes, which leaves 24 zeros.
        QCOMPARE(reply.mid(6, 58 - length), QByteArray(58 - length, '\0'));
        read += reply.right(length);
        address += quint32(length);
    }
    QCOMPARE(address, 0xF0400000u);
    QVERIFY(read == image.external());
}

void TestVirtualMeter::smallRegionsReadBack_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("bytesPerAddress");

    QTest::newRow("program, family 1") << "demo" << int(MeterImage::Program) << 1;
    QTest::newRow("program, family 2") << "demo,family=2" << int(MeterImage::Program) << 2;
    QTest::newRow("configuration, family 2") << "demo,family=2" << int(MeterImage::Config) << 2;
    QTest::newRow("configuration, family 4") << "demo,family=4" << int(MeterImage::Config) << 1;
    QTest::newRow("EEPROM, family 2") << "demo,family=2" << int(MeterImage::Eeprom) << 1;
    // In family 4 the user ID has two bytes per address although configuration has one, so the
    // unit has to be looked up for each region and not just for the family.
    QTest::newRow("user ID, family 4") << "demo,family=4" << int(MeterImage::UserId) << 2;
}

// A region read from its start, moving on by the addresses each reply covers, gives the
// region's bytes; the next address after it answers nothing.
void TestVirtualMeter::smallRegionsReadBack()
{
    QFETCH(QString, setting);
    QFETCH(int, region);
    QFETCH(int, bytesPerAddress);

    const MeterImage image;
    auto meter = openMeter(image, setting);
    const MeterImage::Region r = MeterImage::Region(region);
    quint32 address = MeterImage::regionAddress(r);
    QByteArray read;
    // The largest region here, 32 KiB of program, needs fewer than 600 reads. The limit only
    // matters if the meter never reports the end; the comparisons after the loop then fail instead
    // of the test hanging.
    for (int guard = 0; guard < 10000; ++guard) {
        const QByteArray reply = exchange(*meter, "07" + le32(address).toHex() + "3a");
        const int length = uchar(reply.at(5));
        if (length == 0)
            break;
        QCOMPARE(length % bytesPerAddress, 0);
        read += reply.right(length);
        // The next address counts in the region's own units: 58 bytes at 2 bytes per address move
        // it by 29. Adding the byte count would skip half of the region.
        address += quint32(length / bytesPerAddress);
    }
    QCOMPARE(read, image.bytes(r));
    // Checks that the reads ended exactly at the region's end, counted in addresses and not in
    // bytes.
    QCOMPARE(address - MeterImage::regionAddress(r),
             quint32(image.bytes(r).size() / bytesPerAddress));
}

void TestVirtualMeter::clockRead()
{
    auto meter = openMeter(MeterImage());
    // The stamp has whole seconds while the host's time has milliseconds, so one second of margin
    // on each side keeps rounding from failing the test.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QByteArray reply = exchange(*meter, "0a02000000");
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QCOMPARE(reply.left(5).toHex(), QByteArray("0a02000000"));
    // Byte 6 is the parameter length and the stamp follows in bytes 7 to 12, which puts the hour
    // at 10 and the seconds at 12.
    QCOMPARE(int(reply.at(6)), 6);
    QVERIFY(uchar(reply.at(12)) & 0x80);    // seconds flag set
    QVERIFY(!(uchar(reply.at(10)) & 0x40)); // 24-hour time
    const QDateTime clock = timeOf(reply.mid(7, 6));
    QVERIFY2(clock >= before && clock <= after, qPrintable(clock.toString(Qt::ISODate)));
}

void TestVirtualMeter::clockSetIsKeptAcrossRestart()
{
    auto meter = openMeter(MeterImage(), "demo,frozen,rejoin=20");
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QByteArray set = exchange(*meter, "0a0200000000"
                                            "06" +
                                                stampOf(ahead).toHex());
    QCOMPARE(set.left(7).toHex(), QByteArray("0a020000000000"));
    // The meter keeps the difference to the host's time: one hour is 3600000 ms. The stamp drops
    // the milliseconds and the exchange takes time, hence the margin of 3 seconds.
    QVERIFY2(qAbs(meter->clockOffsetMs() - 3600000) < 3000,
             qPrintable(QString::number(meter->clockOffsetMs())));

    // Command 08 restarts the meter, which leaves the bus for about 20 ms and closes the link. The
    // host has to wait until it is attached and then open it again.
    QCOMPARE(send(*meter, "08"), 65);
    QTRY_VERIFY_WITH_TIMEOUT(meter->isAttached(), 5000);
    QVERIFY(meter->open());
    const QByteArray reply = exchange(*meter, "0a02000000");
    // Compared with an hour from the present moment, not with the time that was sent, because the
    // clock must have gone on running during the restart.
    const qint64 drift =
        qAbs(timeOf(reply.mid(7, 6)).secsTo(QDateTime::currentDateTimeUtc().addSecs(3600)));
    QVERIFY2(drift <= 3, qPrintable(QString::number(drift)));
}

void TestVirtualMeter::invalidClockIsIgnored()
{
    auto meter = openMeter(MeterImage());
    // An offset other than 0 is set first, so that ignoring the bad time can be told from
    // resetting the clock.
    meter->setClockOffsetMs(-5000);
    const QByteArray reply = exchange(*meter, "0a0200000000"
                                              "06"
                                              "241301100000"); // month 13
    // The reply to a refused time looks like the reply to a good one, so only the unchanged offset
    // shows that it was ignored.
    QCOMPARE(int(reply.at(6)), 0);
    QCOMPARE(meter->clockOffsetMs(), qint64(-5000));
}

void TestVirtualMeter::leavesTheBusAndComesBack_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("erases");
    QTest::newRow("restart") << QByteArray("08") << false;
    QTest::newRow("erase") << QByteArray("0a01000000") << true;
}

void TestVirtualMeter::leavesTheBusAndComesBack()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, erases);

    auto meter = openMeter(threeRecordings(), "demo,frozen,rejoin=100");
    QCOMPARE(send(*meter, "02"), 65); // a reply left unread is lost with the restart
    QCOMPARE(send(*meter, request), 65);

    // The state has to change within the write itself, with no wait. The 100 ms of rejoin leave
    // room for the checks up to the failed open() before the meter comes back.
    QVERIFY(!meter->isAttached());
    QVERIFY(!meter->isOpen());
    QCOMPARE(meter->busLeaveCount(), 1);
    int result = 0;
    receive(*meter, 10, &result);
    QCOMPARE(result, -1);
    QCOMPARE(send(*meter, "02"), -1);
    QVERIFY(!meter->open());

    QTRY_VERIFY_WITH_TIMEOUT(meter->isAttached(), 5000);
    QVERIFY(!meter->isOpen()); // the host opens it again
    QVERIFY(meter->open());
    receive(*meter, 10, &result);
    // 0 and not a report: the link works again, and the reply to the query sent before the restart
    // is gone.
    QCOMPARE(result, 0);

    const QVector<WalkStep> steps = walk(*meter);
    if (erases) {
        QVERIFY(meter->image().external() == QByteArray(4 * 1024 * 1024, char(0xFF)));
        // An erased meter still answers twice, once for the end of the field area and once for the
        // end of the audio area.
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0].kind, 0);
        QCOMPARE(steps[1].kind, 0);
    } else {
        QCOMPARE(steps.size(), 5);
    }
    // The identity is not part of the erasable memory.
    QCOMPARE(exchange(*meter, "070000200008").right(8).toHex(), QByteArray("6fe2476a420f0301"));
}

void TestVirtualMeter::configurationLock()
{
    auto meter = openMeter(MeterImage());
    QVERIFY(!meter->isConfigurationLocked());
    // The byte after command 03 is the new state, 1 to lock and 0 to unlock. Neither request puts
    // a reply in the queue.
    QCOMPARE(send(*meter, "0301"), 65);
    QVERIFY(meter->isConfigurationLocked());
    QCOMPARE(send(*meter, "0300"), 65);
    QVERIFY(!meter->isConfigurationLocked());
    QCOMPARE(meter->pendingReplyCount(), 0);
}

// Requests that expect no reply produce none, and the meter goes on answering.
void TestVirtualMeter::requestsWithoutReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("configuration lock") << QByteArray("0301");
    QTest::newRow("unknown command") << QByteArray("55");
    QTest::newRow("command 0") << QByteArray("00");
}

void TestVirtualMeter::requestsWithoutReply()
{
    QFETCH(QByteArray, request);
    auto meter = openMeter(MeterImage());
    QCOMPARE(send(*meter, request), 65);
    // read() is expected to give 0 here, so starting from -2 makes sure that the value compared
    // below came from the call.
    int result = -2;
    QVERIFY(receive(*meter, 20, &result).isEmpty());
    QCOMPARE(result, 0);
    // A request without reply still counts as a completed exchange, which matters for the faults
    // that start after a number of exchanges.
    QCOMPARE(meter->completedExchangeCount(), 1);
    // The next report read must answer this request, which shows that nothing came late for the
    // one before.
    QCOMPARE(exchange(*meter, "0c").left(1).toHex(), QByteArray("0c"));
}

void TestVirtualMeter::repliesComeInOrder()
{
    auto meter = openMeter(MeterImage());
    QCOMPARE(send(*meter, "02"), 65);
    QCOMPARE(send(*meter, "0c"), 65);
    QCOMPARE(send(*meter, "070000200008"), 65);
    // Replies are queued, so the host may send several requests before it reads the first answer.
    QCOMPARE(meter->pendingReplyCount(), 3);
    QCOMPARE(int(receive(*meter).at(0)), 2);
    QCOMPARE(int(receive(*meter).at(0)), 12);
    QCOMPARE(int(receive(*meter).at(0)), 7);
    QCOMPARE(meter->completedExchangeCount(), 3);
}

void TestVirtualMeter::malformedWrites()
{
    // Built directly because openMeter would open the link, and the first check needs it closed.
    VirtualMeter meter(MeterImage(), optionsFor("demo,frozen"));
    const QByteArray good = report("02");
    const auto* data = reinterpret_cast<const uchar*>(good.constData());
    QCOMPARE(meter.write(data, 65), -1); // not open
    QVERIFY(meter.open());
    // One byte is only the report number without a command, and 66 bytes are one more than a
    // report can have. Both are refused.
    QCOMPARE(meter.write(data, 1), -1);
    QCOMPARE(meter.write(data, 66), -1);
    QCOMPARE(meter.write(nullptr, 65), -1);
    QByteArray otherReport = good;
    otherReport[0] = 1;
    QCOMPARE(meter.write(reinterpret_cast<const uchar*>(otherReport.constData()), 65), -1);
    // None of the refused writes may count as an exchange, or a fault set to start after some
    // number of exchanges would begin too early.
    QCOMPARE(meter.exchangeCount(), 0);
    // A short report counts its missing bytes as 0; the link is still fine.
    QCOMPARE(meter.write(data, 2), 2);
    QCOMPARE(int(receive(meter).at(0)), 2);
    meter.close();
    QCOMPARE(meter.write(data, 65), -1);
}

void TestVirtualMeter::shortReadBuffer()
{
    auto meter = openMeter(MeterImage());
    QCOMPARE(send(*meter, "0c"), 65);
    // The buffer is filled with 0x55 so that the comparison below shows two things: the first 5
    // bytes are the start of the reply, and the 11 behind them were not written to.
    QByteArray buffer(16, char(0x55));
    QCOMPARE(meter->read(reinterpret_cast<uchar*>(buffer.data()), 5, ReplyWaitMs), 5);
    QCOMPARE(buffer.toHex(), QByteArray("0c02010103") + QByteArray(11, char(0x55)).toHex());
}

void TestVirtualMeter::linkDelay()
{
    auto meter = openMeter(MeterImage(), "demo,frozen,delay=1000");
    QCOMPARE(send(*meter, "0c"), 65);
    int result = -2;
    // A wait of 0 only looks whether a reply is due. With a delay of 1000 ms none can be yet, and
    // this look must not use up the reply that the next read gets.
    receive(*meter, 0, &result);
    QCOMPARE(result, 0); // not yet
    QCOMPARE(int(receive(*meter, 10000).at(0)), 12);
}

// Each row: a fault, how many exchanges are still answered, and what the link does after them.
void TestVirtualMeter::faults_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("answered");
    // The results of a further write and read tell the faults apart: 65 and 0 mean that the meter
    // takes requests but stays silent, -1 and -1 that the link is broken. Only the unplug rows
    // also take the meter off the bus.
    QTest::addColumn<int>("writeAfter");
    QTest::addColumn<int>("readAfter");
    QTest::addColumn<bool>("attachedAfter");

    QTest::newRow("stall") << "demo,frozen,stall" << 0 << 65 << 0 << true;
    QTest::newRow("stall after 2") << "demo,frozen,stall-after=2" << 2 << 65 << 0 << true;
    QTest::newRow("error after 2") << "demo,frozen,error-after=2" << 2 << -1 << -1 << true;
    QTest::newRow("error at once") << "demo,frozen,error-after=0" << 0 << -1 << -1 << true;
    QTest::newRow("unplug after 2") << "demo,frozen,unplug-after=2" << 2 << -1 << -1 << false;
    QTest::newRow("never plugged in") << "demo,frozen,unplug-after=0" << 0 << -1 << -1 << false;
}

void TestVirtualMeter::faults()
{
    QFETCH(QString, setting);
    QFETCH(int, answered);
    QFETCH(int, writeAfter);
    QFETCH(int, readAfter);
    QFETCH(bool, attachedAfter);

    VirtualMeter meter(threeRecordings(), optionsFor(setting));
    // For "unplug after 2" this is true, since 2 exchanges are still to be answered. For "never
    // plugged in" both sides are false. "error at once" can be opened because the meter stays
    // attached.
    QCOMPARE(meter.open(),
             answered > 0 || attachedAfter); // only an unplugged meter cannot be opened
    for (int i = 0; i < answered; ++i) {
        QVERIFY(meter.isAttached());
        QCOMPARE(int(exchange(meter, "02").at(0)), 2);
    }
    // The state changes as soon as the last answered exchange is complete, before any further
    // request: an idle host notices an unplugged meter.
    QCOMPARE(meter.isAttached(), attachedAfter);
    QCOMPARE(send(meter, "02"), writeAfter);
    int result = -2;
    receive(meter, 50, &result);
    QCOMPARE(result, readAfter);
    // A stalled request must leave nothing in the queue, or its answer could turn up later.
    QCOMPARE(meter.pendingReplyCount(), 0);
}

void TestVirtualMeter::unplugAfterAnExchangeWithoutReply()
{
    // The limit of 1 is reached by a request that has no reply, so the meter has to leave right
    // after the write, without any read.
    auto meter = openMeter(MeterImage(), "demo,frozen,unplug-after=1");
    QCOMPARE(send(*meter, "0301"), 65);
    QVERIFY(!meter->isAttached());
    QVERIFY(!meter->open());
}

void TestVirtualMeter::plugFileIsTheCable()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString cable = folder.filePath(QStringLiteral("plugged"));
    // The path goes into the setting as it is, so it must not contain a comma, which would end it.
    VirtualMeter meter(threeRecordings(), optionsFor("demo,frozen,plug-file=" + cable));
    QVERIFY(!meter.isAttached());
    QVERIFY(!meter.open());

    QFile plug(cable);
    // Only the existence of the file counts. It is created empty and closed again, and the meter
    // must notice this without being told.
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(meter.isAttached());
    QVERIFY(meter.open());
    QCOMPARE(int(exchange(meter, "02").at(0)), 2);

    // Pulled with a reply waiting: the link dies with it.
    QCOMPARE(send(meter, "0c"), 65);
    QCOMPARE(meter.pendingReplyCount(), 1);
    QVERIFY(plug.remove());
    QVERIFY(!meter.isAttached());
    QVERIFY(!meter.isOpen());
    int result = -2;
    receive(meter, 50, &result);
    QCOMPARE(result, -1);
    // The reply that was waiting is thrown away when the file goes, not kept for the next link.
    QCOMPARE(meter.pendingReplyCount(), 0);
    QCOMPARE(send(meter, "02"), -1);
    QVERIFY(!meter.open());

    // Plugged in again: a fresh link that answers from the first exchange on.
    QVERIFY(plug.open(QIODevice::WriteOnly));
    plug.close();
    QVERIFY(meter.isAttached());
    // Plugging in makes the meter visible again but does not open it; the host has to do that, as
    // after a restart.
    QVERIFY(!meter.isOpen());
    QVERIFY(meter.open());
    QCOMPARE(int(exchange(meter, "0c").at(0)), 12);
    // An old reply to 0c would look just like the new one, so the empty queue is what proves that
    // only one was there.
    QCOMPARE(meter.pendingReplyCount(), 0);
}

void TestVirtualMeter::stallFileHoldsTheAnswers()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString stall = folder.filePath(QStringLiteral("stalled"));
    auto meter = openMeter(threeRecordings(), "demo,frozen,stall-file=" + stall);
    QCOMPARE(int(exchange(*meter, "02").at(0)), 2);

    QFile file(stall);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(send(*meter, "02"), 65); // taken, never answered
    int result = -2;
    receive(*meter, 50, &result);
    QCOMPARE(result, 0);
    QVERIFY(meter->isAttached());

    QVERIFY(file.remove());
    // A different command is sent this time. Getting 12 back shows that the request made during
    // the stall was dropped, because a late answer to it would have come first with a 2.
    QCOMPARE(int(exchange(*meter, "0c").at(0)), 12);
}

// Creating the file makes the meter take a new field recording after its others, stamped with
// its clock; the meter deletes the file once the recording is in its memory.
void TestVirtualMeter::recordFileStartsARecording()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString record = folder.filePath(QStringLiteral("record"));
    auto meter = openMeter(threeRecordings(), "demo,frozen,record-file=" + record);
    QCOMPARE(walk(*meter).size(), 5);

    QFile file(record);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Nothing waits for the new recording, so the meter has to write it before the walk gets to
    // the end of the field area. The walk then finds it as the third step.
    const QVector<WalkStep> steps = walk(*meter);
    // QFile::exists() looks at the disk, so it sees the deletion although this object created the
    // file.
    QVERIFY(!file.exists());
    QCOMPARE(steps.size(), 6);
    QCOMPARE(steps[2].kind, 1);
    QCOMPARE(steps[2].address, 0xF000002Au); // right after field B
    const QDateTime start = timeOf(steps[2].stamp);
    QVERIFY2(start >= before && start <= QDateTime::currentDateTimeUtc().addSecs(1),
             qPrintable(start.toString(Qt::ISODate)));
    QCOMPARE(steps[3].kind, 0);

    // One recording for each time the file appears.
    QCOMPARE(walk(*meter).size(), 6);
}

void TestVirtualMeter::foreignEcho()
{
    auto meter = openMeter(MeterImage(), "demo,frozen,foreign-echo");
    QCOMPARE(send(*meter, "02"), 65);
    QCOMPARE(send(*meter, "0301"), 65); // no reply, so no foreign report either
    QCOMPARE(send(*meter, "0c"), 65);
    QByteArray codes;
    QByteArray report;
    // Reads until 50 ms pass without a report, so surplus reports would be collected too and show
    // up in the comparison.
    while (!(report = receive(*meter, 50)).isEmpty())
        codes.append(report.at(0));
    // A report with code 3f comes before each of the two replies, so a host has to skip reports
    // that do not match its request.
    QCOMPARE(codes.toHex(), QByteArray("3f023f0c"));
    // The extra reports do not count: three requests are three exchanges.
    QCOMPARE(meter->completedExchangeCount(), 3);
}

void TestVirtualMeter::liveRecordingGrows()
{
    const MeterImage demo = DemoMeter::build(QDateTime::currentDateTimeUtc());
    // The last field recording is the one a live meter continues, so its address and data are kept
    // for comparison.
    const ImageScanner::Recording before = ImageScanner::scanArea(demo, ImageScanner::Field).last();
    const QByteArray dataBefore = ImageScanner::data(demo, before);
    // The setting leaves out frozen, because a demo meter is live unless told otherwise and this
    // test needs it to grow.
    auto meter = openMeter(demo, "demo");
    // Moves the meter's live time on by 5 seconds, so the test need not wait for them. The
    // readings are counted only after the next exchange.
    meter->advanceLiveTime(5);
    QCOMPARE(int(exchange(*meter, "0c").at(0)), 12); // the meter catches up while it works
    const int appended = meter->liveReadingCount();
    // One reading per second gives at least 5. Real time passes as well and may add some on a slow
    // machine, so the upper limit is loose.
    QVERIFY2(appended >= 5 && appended < 60, qPrintable(QString::number(appended)));

    const MeterImage now = meter->image();
    const ImageScanner::Recording after = ImageScanner::scanArea(now, ImageScanner::Field).last();
    QCOMPARE(after.address, before.address);
    const QByteArray data = ImageScanner::data(now, after);
    // Each reading adds 4 bytes, so 5 new ones make the recording 20 bytes longer.
    QCOMPARE(data.size(), dataBefore.size() + appended * 4);
    // Growing may only append. The bytes recorded before must stay as they were, at the same
    // address.
    QVERIFY(data.startsWith(dataBefore));
    for (int i = dataBefore.size(); i < data.size(); i += 4) {
        QCOMPARE(int(data.at(i)), 1); // one second apart
        QCOMPARE(int(data.at(i + 2)), 0);
    }
    // The header walk reports the longer recording.
    const QVector<WalkStep> steps = walk(*meter);
    // Without this flag the test would also pass if the walk never came across the recording at
    // all.
    bool found = false;
    for (const WalkStep& step : steps) {
        if (step.kind == 1 && step.address == after.address) {
            QCOMPARE(step.next, after.end);
            found = true;
        }
    }
    QVERIFY(found);
}

void TestVirtualMeter::frozenMeterDoesNotGrow()
{
    const MeterImage demo = DemoMeter::build(QDateTime::currentDateTimeUtc());
    auto meter = openMeter(demo, "demo,frozen");
    // The same step as in the live test, so the only difference is the word frozen in the setting.
    meter->advanceLiveTime(5);
    exchange(*meter, "0c");
    QCOMPARE(meter->liveReadingCount(), 0);
    QVERIFY(meter->image().external() == demo.external());
}

void TestVirtualMeter::fromSettingAndEnvironment()
{
    QString error;
    auto demo = VirtualMeter::fromSetting(QStringLiteral("demo,family=3"), &error);
    QVERIFY2(demo, qPrintable(error));
    QVERIFY(demo->isAttached());
    QVERIFY(demo->open());
    // Byte 2 of the query reply is the family, which shows that the options reached the meter.
    QCOMPARE(int(exchange(*demo, "02").at(2)), 3);
    // Unlike openMeter, fromSetting also supplies the memory, so "demo" brings recordings of its
    // own here.
    QVERIFY(walk(*demo).size() > 5);

    // On failure the result is null and the message has to name the cause: the path for a file
    // that cannot be loaded, the word for an unknown option.
    QVERIFY(!VirtualMeter::fromSetting(QStringLiteral("/no/such/meter.bin"), &error));
    QVERIFY2(error.contains(QLatin1String("/no/such/meter.bin")), qPrintable(error));
    QVERIFY(!VirtualMeter::fromSetting(QStringLiteral("demo,bogus"), &error));
    QVERIFY2(error.contains(QLatin1String("bogus")), qPrintable(error));

    // The variable belongs to the whole process, so it is removed again further down, before the
    // last checks.
    qputenv("KORVANE_SIMULATOR", "demo,public");
    QVERIFY(VirtualMeter::isRequested());
    auto fromEnvironment = VirtualMeter::fromEnvironment(&error);
    QVERIFY2(fromEnvironment, qPrintable(error));
    QVERIFY(fromEnvironment->options().isPublic);

    qputenv("KORVANE_SIMULATOR", "demo,delay=fast");
    QVERIFY(!VirtualMeter::fromEnvironment(&error));
    // The message begins with the variable's name, so a user can tell where the bad setting came
    // from.
    QVERIFY2(error.startsWith(QLatin1String("KORVANE_SIMULATOR: ")) &&
                 error.contains(QLatin1String("fast")),
             qPrintable(error));

    qunsetenv("KORVANE_SIMULATOR");
    QVERIFY(!VirtualMeter::isRequested());
    // With the variable not set there is no meter and the error names the variable. isRequested()
    // lets a caller ask first.
    QVERIFY(!VirtualMeter::fromEnvironment(&error));
    QVERIFY2(error.contains(QLatin1String("KORVANE_SIMULATOR")), qPrintable(error));
}

// Two threads poll the meter's state while the worker exchanges reports and restarts it.
void TestVirtualMeter::concurrentPolling()
{
    auto meter = openMeter(threeRecordings(), "demo,frozen,rejoin=0");
    // Both values are shared by three threads, so they are atomic. A plain bool might never be
    // seen to change by the polling loops.
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    auto poll = [&] {
        // The answers are not looked at, since they change with each restart. What counts is that
        // the calls overlap with the exchanges and do not disturb them.
        while (!stop.load()) {
            meter->isAttached();
            meter->isOpen();
            ++polls;
        }
    };
    // QThread::create only makes the thread and leaves its ownership to the caller; it runs from
    // start() on.
    std::unique_ptr<QThread> a(QThread::create(poll));
    std::unique_ptr<QThread> b(QThread::create(poll));
    a->start();
    b->start();
    // The pollers are at it before the exchanges begin (a busy machine may start them late).
    QTRY_VERIFY_WITH_TIMEOUT(polls.load() > 0, 5000);
    int answered = 0;
    for (int i = 0; i < 2000; ++i) {
        // True for i = 499, 999, 1499 and 1999, so the meter is restarted four times and the last
        // round is one of them.
        if (i % 500 == 499) {
            send(*meter, "08");
            // open() fails while the meter is off the bus, so it is tried again until it works.
            // Even with rejoin=0 the test does not count on the first try.
            QTRY_VERIFY_WITH_TIMEOUT(meter->open(), 5000);
            continue;
        }
        if (exchange(*meter, "0d000000f03a").size() == 64)
            ++answered;
    }
    // The polling function holds references to the meter and the counters, so both threads have to
    // be finished before this function returns and destroys them.
    stop = true;
    QVERIFY(a->wait(5000));
    QVERIFY(b->wait(5000));
    // Each round that was not a restart must have been answered: 1996 of 2000.
    QCOMPARE(answered, 2000 - 4);
}

// QCoreApplication is enough for these tests, as the meter has no window and the timed checks need
// only an event loop.
QTEST_GUILESS_MAIN(TestVirtualMeter)
#include "tst_virtualmeter.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The memory layout the meter writes, as ImageWriter produces it and ImageScanner finds it, and
// the image files and time stamps it rests on.

#include "AudioCodec.h"
#include "BcdStamp.h"
#include "ImageScanner.h"
#include "ImageWriter.h"
#include "MeterImage.h"
#include "MeterLayout.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

// The size of one sector, 64 KiB. Loops over the external memory step by it, and a recording that
// crosses such a boundary goes on at offset 8 of the next sector.
constexpr quint32 S = 0x10000;

// Times are offsets from 2024-05-01 10:00:00 UTC, so recordings made with different offsets get
// different stamps and their headers can be told apart; at(100000) is 2024-05-02 13:46:40.
QDateTime at(int seconds)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(seconds);
}

// Readings whose codes change from one to the next and never reach 255.
QVector<ImageWriter::Reading> fieldReadings(int count, int firstStep = 1)
{
    // The three fields wrap at different lengths: steps run through 1..200, E codes through 0..250
    // and H codes through 0..253 in strides of 7. Data shifted by a reading or a sector therefore
    // does not compare equal by accident. Reading 0 is {1, 0, 3} and reading 1 is {2, 1, 10}.
    QVector<ImageWriter::Reading> readings(count);
    for (int i = 0; i < count; ++i) {
        readings[i].step = i == 0 ? firstStep : 1 + i % 200;
        readings[i].eCode = i % 251;
        readings[i].hCode = (i * 7 + 3) % 254;
    }
    return readings;
}

// The bytes a field recording should hold after its header, four for each reading: step, E code, a
// zero, H code. It is built here independently of ImageWriter, so that what ImageScanner::data()
// returns is checked against a second source. {1, 40, 41} becomes 01 28 00 29.
QByteArray fieldBytes(const QVector<ImageWriter::Reading>& readings)
{
    QByteArray bytes;
    for (const ImageWriter::Reading& r : readings) {
        bytes.append(char(r.step));
        bytes.append(char(r.eCode));
        bytes.append('\0');
        bytes.append(char(r.hCode));
    }
    return bytes;
}

// Codes count 0..254 and start again, so code 255, which is what erased memory reads as and which
// the writer refuses, does not occur. Sample 255 is code 0 again.
QByteArray audioCodes(int count)
{
    QByteArray codes(count, '\0');
    for (int i = 0; i < count; ++i)
        codes[i] = char(i % 255);
    return codes;
}

uchar byteAt(const MeterImage& image, quint32 address)
{
    return image.externalAt(address);
}

// Takes a meter address, not an offset into the buffer. QByteArray::mid() cuts a range that runs
// past the end, so the result can be shorter than count and then fails the comparison it is used
// in.
QByteArray bytesAt(const MeterImage& image, quint32 address, int count)
{
    return image.external().mid(int(address - MeterLayout::ExternalStart), count);
}

// Spells expected bytes as they would appear in a dump, two digits a byte. QByteArray::fromHex()
// skips characters that are not hex digits, so a typing slip shortens the result instead of
// raising an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Byte 0 of every sector is erased; bytes 1..7 are erased too, or the whole header (marker and
// stamp) of a recording that continues into that sector.
void checkBookkeeping(const MeterImage& image)
{
    // The scan's own result is the reference: a header copy is accepted only where some recording
    // found there spans the sector's start. A failing QCOMPARE or QVERIFY2 in this helper marks
    // the running test as failed but returns from the helper alone, so callers put it last or go
    // on to further checks.
    const QVector<ImageScanner::Recording> recordings = ImageScanner::scan(image);
    for (quint32 sector = MeterLayout::ExternalStart; sector < MeterLayout::ExternalEnd;
         sector += S) {
        QCOMPARE(byteAt(image, sector), uchar(0xFF));
        const QByteArray bookkeeping = bytesAt(image, sector + 1, 7);
        if (bookkeeping == QByteArray(7, char(0xFF)))
            continue;
        // end is exclusive, so a recording that ends exactly at the sector's start does not
        // continue into it and leaves no copy there. The copy must match the whole header, not
        // merely look like one.
        bool continues = false;
        for (const ImageScanner::Recording& r : recordings)
            continues =
                continues || (r.address < sector && r.end > sector && bookkeeping == r.header);
        QVERIFY2(continues, qPrintable(QStringLiteral("sector 0x%1").arg(sector, 0, 16)));
    }
}

} // namespace

// QtTest calls each private slot as a test. A slot named x_data() fills a table first, and x()
// then runs once for each of its rows, reading them with QFETCH. Each test builds its own
// MeterImage, so the order of the slots does not matter.
class TestImageLayout : public QObject
{
    Q_OBJECT

private slots:
    void firstFieldRecordingBytes();
    void placement_data();
    void placement();
    void areaEnds_data();
    void areaEnds();
    void appendFollowsTheLayout();
    void appendNeedsARecordingAndRoom();
    void writerContinuesALoadedImage();
    void badRecordingsAreRefused_data();
    void badRecordingsAreRefused();
    void scanHandMadeImage();
    void scanSeesEveryWayOfWriting_data();
    void scanSeesEveryWayOfWriting();
    void stamps_data();
    void stamps();
    void invalidStamps_data();
    void invalidStamps();
    void audioCodec();
    void imageFileErrors_data();
    void imageFileErrors();
    void imageFileRoundTrip();
    void saveFailureLeavesNoFile();
};

void TestImageLayout::firstFieldRecordingBytes()
{
    MeterImage image;
    ImageWriter writer(&image);
    // The edges of what the writer takes: step 0 is allowed in the first reading, and 254 is the
    // highest value below the reserved 255, tried here once as an H code and once as a step.
    QVector<ImageWriter::Reading> readings = {{0, 100, 30}, {5, 0, 254}, {254, 12, 13}};
    quint32 address = 0;
    QString error;
    QVERIFY2(writer.addFieldRecording(at(0), readings, &error, &address), qPrintable(error));

    // Bytes 0..7 of a sector are bookkeeping, so the first recording starts at offset 8. With 7
    // bytes of header and 3 × 4 of readings it ends at 8 + 19 = 27, that is 0x1B.
    QCOMPARE(address, 0xF0000008u);
    QCOMPARE(bytesAt(image, 0xF0000000, 8), QByteArray(8, char(0xFF)));
    // Header: marker, then 2024-05-01 10:00:00 with the seconds' bit 7 set.
    QCOMPARE(bytesAt(image, 0xF0000008, 7), hex("ff240501100080"));
    // Readings: step, E code, 0, H code.
    QCOMPARE(bytesAt(image, 0xF000000F, 12), hex("0064001e050000fefe0c000d"));
    // The end is not marked by anything written; the byte after the last reading is simply still
    // erased.
    QCOMPARE(byteAt(image, 0xF000001B), uchar(0xFF));

    const QVector<ImageScanner::Recording> found = ImageScanner::scan(image);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).kind, ImageScanner::Field);
    QCOMPARE(found.at(0).address, 0xF0000008u);
    QCOMPARE(found.at(0).end, 0xF000001Bu);
    QCOMPARE(found.at(0).start(), at(0));
    QCOMPARE(writer.nextFieldAddress(), 0xF000001Bu);
}

// A first recording of the given length at the start of its area, then a one-reading (or
// one-sample) recording: where the first ends, where the second begins, and which sectors carry a
// copy of the first one's header.
void TestImageLayout::placement_data()
{
    // kind is stored as int and cast back in placement(), because the enum is not registered with
    // Qt's meta-type system here. headerCopy is the start of the sector that carries the copy; the
    // copy itself stands in bytes 1..7.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("firstEnd");
    QTest::addColumn<quint32>("secondAddress");
    QTest::addColumn<quint32>("headerCopy"); // 0: none

    const int F = ImageScanner::Field;
    // A new recording begins in the current sector if at least 11 bytes are left, the size of a
    // header and one reading. Audio pins this down to the byte, 11 against 10, although a header
    // and one sample would need just 8. Field ends move in steps of four, so in the first sector
    // 13 and 9 are the nearest cases on either side.
    const int A = ImageScanner::Audio;
    // Field data begins at offset 15; 16380 readings reach offset 65535.
    QTest::newRow("field, 13 bytes left: next starts here")
        << F << 16377 << 0xF000FFF3u << 0xF000FFF3u << 0u;
    QTest::newRow("field, 9 bytes left: next sector")
        << F << 16378 << 0xF000FFF7u << 0xF0010008u << 0u;
    // 15 + 16380 × 4 = 65535: the last byte of the sector cannot hold a reading and stays erased.
    // It does not count as part of the recording, whose end is 0xF000FFFF and not 0xF0010000.
    QTest::newRow("field, 1 padding byte left") << F << 16380 << 0xF000FFFFu << 0xF0010008u << 0u;
    QTest::newRow("field crosses a sector")
        << F << 16381 << 0xF001000Cu << 0xF001000Cu << 0xF0010000u;
    // A continuation sector holds 16382 readings from offset 8, and 8 + 16382 × 4 = 65536, so
    // there is no padding. The recording ends on the boundary itself, which gives the third sector
    // no header copy; the next recording starts at its offset 8.
    QTest::newRow("field fills the second sector exactly")
        << F << 16380 + 16382 << 0xF0020000u << 0xF0020008u << 0xF0010000u;
    // Audio data begins at offset 15 too; 65521 samples fill the sector.
    QTest::newRow("audio, 12 bytes left") << A << 65509 << 0xF010FFF4u << 0xF010FFF4u << 0u;
    QTest::newRow("audio, 11 bytes left") << A << 65510 << 0xF010FFF5u << 0xF010FFF5u << 0u;
    QTest::newRow("audio, 10 bytes left") << A << 65511 << 0xF010FFF6u << 0xF0110008u << 0u;
    QTest::newRow("audio, 1 byte left") << A << 65520 << 0xF010FFFFu << 0xF0110008u << 0u;
    QTest::newRow("audio fills its sector") << A << 65521 << 0xF0110000u << 0xF0110008u << 0u;
    // Audio has no padding: sample 65521 fills the last byte of the first sector and sample 65522
    // goes to offset 8 of the next, which gives the end 0xF0110009.
    QTest::newRow("audio crosses a sector")
        << A << 65522 << 0xF0110009u << 0xF0110009u << 0xF0110000u;
}

void TestImageLayout::placement()
{
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(quint32, firstEnd);
    QFETCH(quint32, secondAddress);
    QFETCH(quint32, headerCopy);

    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    quint32 first = 0;
    quint32 second = 0;
    QByteArray firstData;
    QByteArray secondData;
    if (kind == ImageScanner::Field) {
        const auto readings = fieldReadings(length);
        firstData = fieldBytes(readings);
        // Asked before anything is written, on an empty area, fieldRecordingEnd() has to predict
        // the same end that the scan finds afterwards.
        QCOMPARE(writer.fieldRecordingEnd(length), firstEnd);
        QVERIFY2(writer.addFieldRecording(at(0), readings, &error, &first), qPrintable(error));
        // One reading is enough for the second recording, since its address is what matters. Its
        // start differs from the first one's, so its header cannot be mistaken for a copy of the
        // first header.
        const QVector<ImageWriter::Reading> one = {{1, 2, 3}};
        secondData = fieldBytes(one);
        QVERIFY2(writer.addFieldRecording(at(100000), one, &error, &second), qPrintable(error));
    } else {
        firstData = audioCodes(length);
        QVERIFY2(writer.addAudioRecording(at(0), firstData, &error, &first), qPrintable(error));
        secondData = QByteArray(1, char(0x7F));
        QVERIFY2(writer.addAudioRecording(at(100000), secondData, &error, &second),
                 qPrintable(error));
    }
    const quint32 areaStart = ImageScanner::areaStart(ImageScanner::Kind(kind));
    QCOMPARE(first, areaStart + 8);
    QCOMPARE(second, secondAddress);

    // The scan gets nothing from the writer but the image, so it has to find both starts and ends
    // from the bytes, including the jump over padding and bookkeeping that data() must leave out.
    const QVector<ImageScanner::Recording> found = ImageScanner::scan(image);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0).address, first);
    QCOMPARE(found.at(0).end, firstEnd);
    QCOMPARE(found.at(1).address, secondAddress);
    QCOMPARE(found.at(1).start(), at(100000));
    QCOMPARE(ImageScanner::data(image, found.at(0)), firstData);
    QCOMPARE(ImageScanner::data(image, found.at(1)), secondData);

    // The first recording's header stands in its own position and, where it continues, in bytes
    // 1..7 of the next sector; nowhere else.
    const QByteArray header = bytesAt(image, first, 7);
    // Three sectors cover the longest row, whose first recording fills two sectors and whose
    // second starts in the third. Eight bytes are compared at once: byte 0, which stays erased,
    // and the seven of the possible header copy.
    for (quint32 sector = areaStart; sector < areaStart + 3 * S; sector += S) {
        const QByteArray expected = sector == headerCopy ? header : QByteArray(7, char(0xFF));
        QCOMPARE(bytesAt(image, sector, 8), QByteArray(1, char(0xFF)) + expected);
    }
    checkBookkeeping(image);
}

// Recordings that just fit their area, and one more byte that does not.
void TestImageLayout::areaEnds_data()
{
    // The lengths come to 262110 readings and 3145337 samples. The first sector holds less than
    // the others because the recording's own header takes 7 bytes after the 8 of bookkeeping.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");

    // Field: 16380 readings in the first sector, 16382 in each of the other 15.
    QTest::newRow("field area exactly full")
        << int(ImageScanner::Field) << 16380 + 15 * 16382 << true;
    QTest::newRow("field one reading too many")
        << int(ImageScanner::Field) << 16381 + 15 * 16382 << false;
    // Audio: 65521 samples in the first sector, 65528 in each of the other 47.
    QTest::newRow("audio area exactly full")
        << int(ImageScanner::Audio) << 65521 + 47 * 65528 << true;
    QTest::newRow("audio one sample too many")
        << int(ImageScanner::Audio) << 65522 + 47 * 65528 << false;
}

void TestImageLayout::areaEnds()
{
    QFETCH(int, kind);
    QFETCH(int, length);
    QFETCH(bool, fits);

    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    // QByteArray shares its data until one side is changed, so this keeps the old contents even
    // though external() gives access to the image's own buffer.
    const QByteArray before = image.external();
    const ImageScanner::Kind k = ImageScanner::Kind(kind);
    bool written = false;
    if (k == ImageScanner::Field)
        written = writer.addFieldRecording(at(0), fieldReadings(length), &error);
    else
        written = writer.addAudioRecording(at(0), audioCodes(length), &error);
    // The refusal has to come before the first byte is written. If the writer noticed the lack of
    // room on reaching the end of the area, the image would already hold a truncated recording.
    QCOMPARE(written, fits);
    if (!fits) {
        QVERIFY2(error.contains(QLatin1String("does not fit")), qPrintable(error));
        QVERIFY(image.external() == before); // nothing written
        return;
    }
    const QVector<ImageScanner::Recording> found = ImageScanner::scanArea(image, k);
    QCOMPARE(found.size(), 1);
    // areaEnd() is exclusive like a recording's end, so a full area has its last recording ending
    // exactly there. For field data the last sector has no padding: 8 + 16382 × 4 is the whole
    // sector.
    QCOMPARE(found.at(0).end, ImageScanner::areaEnd(k));
    QCOMPARE(ImageScanner::data(image, found.at(0)).size(),
             k == ImageScanner::Field ? length * 4 : length);
    checkBookkeeping(image);

    // The area is full: not even an empty recording fits now.
    const QByteArray full = image.external();
    if (k == ImageScanner::Field) {
        QVERIFY(!writer.addFieldRecording(at(1000000), {}, &error));
        QVERIFY(!writer.appendFieldReading({1, 2, 3}, &error));
    } else {
        QVERIFY(!writer.addAudioRecording(at(1000000), QByteArray(), &error));
    }
    QVERIFY(image.external() == full);
}

void TestImageLayout::appendFollowsTheLayout()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    const auto older = fieldReadings(10);
    // 16379 readings end at offset 65531: one more fits before the sector's end, the next one
    // goes to offset 8 of the next sector.
    const auto newer = fieldReadings(16379 - 10 - 2); // two headers and 10 readings before it
    QVERIFY(writer.addFieldRecording(at(0), older, &error));
    QVERIFY(writer.addFieldRecording(at(5000), newer, &error));
    QCOMPARE(writer.newestFieldReadingCount(), newer.size());

    // The newer recording starts at offset 55, after 15 + 10 × 4 bytes, and its readings start at
    // 62. 16367 of them end at 62 + 65468 = 65530. The first appended reading ends at 65534, two
    // bytes short of the sector's end, so the second and third go to the next sector.
    const QVector<ImageWriter::Reading> appended = {{1, 40, 41}, {1, 42, 43}, {2, 44, 45}};
    for (const ImageWriter::Reading& r : appended)
        QVERIFY2(writer.appendFieldReading(r, &error), qPrintable(error));
    // The count covers the newest recording as a whole, across the sector boundary, and leaves out
    // the ten readings of the older one.
    QCOMPARE(writer.newestFieldReadingCount(), newer.size() + 3);

    const QVector<ImageScanner::Recording> found = ImageScanner::scan(image);
    QCOMPARE(found.size(), 2);
    QCOMPARE(ImageScanner::data(image, found.at(0)), fieldBytes(older));
    QCOMPARE(ImageScanner::data(image, found.at(1)), fieldBytes(newer + appended));
    // Crossing the boundary by appending has to leave the same header copy as writing the
    // recording in one go; without it a scan would end the recording in the first sector.
    QCOMPARE(bytesAt(image, 0xF0010001, 7), found.at(1).header);
    QCOMPARE(found.at(1).end, 0xF0010008u + 2 * 4);
    QCOMPARE(bytesAt(image, 0xF0010008, 8), hex("012a002b"
                                                "022c002d"));
    checkBookkeeping(image);
}

void TestImageLayout::appendNeedsARecordingAndRoom()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    // With no field recording there is no header the reading could belong to, so the writer
    // refuses rather than starting one. The case of a full area is tried in areaEnds().
    QVERIFY(!writer.appendFieldReading({1, 2, 3}, &error));
    QVERIFY2(error.contains(QLatin1String("no field recording")), qPrintable(error));

    // An audio recording is not a field recording to append to.
    QVERIFY(writer.addAudioRecording(at(0), audioCodes(10), &error));
    QVERIFY(!writer.appendFieldReading({1, 2, 3}, &error));

    // An empty recording takes a first reading with step 0, later ones need a step.
    QVERIFY(writer.addFieldRecording(at(10), {}, &error));
    // Step 0 is accepted here because the recording is still empty; the identical call below fails
    // because the recording now has a reading. The rule depends on the position, as in
    // addFieldRecording().
    QVERIFY2(writer.appendFieldReading({0, 2, 3}, &error), qPrintable(error));
    QVERIFY(!writer.appendFieldReading({0, 2, 3}, &error));
    QVERIFY2(error.contains(QLatin1String("time step 0")), qPrintable(error));
}

void TestImageLayout::writerContinuesALoadedImage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("meter.bin"));
    {
        MeterImage image;
        ImageWriter writer(&image);
        QString error;
        QVERIFY(writer.addFieldRecording(at(0), fieldReadings(20000), &error));
        QVERIFY(writer.addAudioRecording(at(100), audioCodes(100), &error));
        QVERIFY(image.save(path, &error));
    }
    // The first image and its writer are gone by now, so the new writer can know the positions and
    // the reading count just from the bytes in the file.
    MeterImage loaded;
    QString error;
    QVERIFY2(MeterImage::load(path, &loaded, &error), qPrintable(error));
    ImageWriter writer(&loaded);
    QCOMPARE(writer.newestFieldReadingCount(), 20000);
    quint32 address = 0;
    QVERIFY(writer.addFieldRecording(at(30000), fieldReadings(3), &error, &address));
    // 20000 readings: 16380 in the first sector, 3620 from offset 8 of the second.
    QCOMPARE(address, 0xF0010008u + 3620 * 4);
    QVERIFY(writer.addAudioRecording(at(40000), audioCodes(5), &error, &address));
    QCOMPARE(address, 0xF0100008u + 7 + 100);
    QCOMPARE(ImageScanner::scan(loaded).size(), 4);
}

void TestImageLayout::badRecordingsAreRefused_data()
{
    // Each row has one thing wrong, and mentions is a piece of the message that names it, so that
    // a recording refused for a different reason does not pass as a success.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QVector<int>>("reading"); // step, E, H of the second reading; empty: audio
    QTest::addColumn<QByteArray>("audio");
    QTest::addColumn<QString>("mentions");

    const QVector<int> none;
    QTest::newRow("step 0 after the first")
        << at(0) << QVector<int>{0, 1, 1} << QByteArray() << "time step 0";
    QTest::newRow("step 255") << at(0) << QVector<int>{255, 1, 1} << QByteArray() << "255";
    QTest::newRow("E code 255") << at(0) << QVector<int>{1, 255, 1} << QByteArray() << "E-field";
    QTest::newRow("H code -1") << at(0) << QVector<int>{1, 1, -1} << QByteArray() << "H-field";
    // The stamp has two digits for the year and counts from 2000, so 1999 cannot be expressed.
    QTest::newRow("year 1999") << QDateTime(QDate(1999, 12, 31), QTime(23, 0), Qt::UTC)
                               << QVector<int>{1, 1, 1} << QByteArray() << "2000";
    QTest::newRow("invalid start")
        << QDateTime() << QVector<int>{1, 1, 1} << QByteArray() << "stamp";
    // The length is given explicitly and the bad code comes last: the message counts samples from
    // 1, and the two good ones before it must not have been written.
    QTest::newRow("audio code 255") << at(0) << none << QByteArray("\x01\x02\xff", 3) << "sample 3";
}

void TestImageLayout::badRecordingsAreRefused()
{
    QFETCH(QDateTime, start);
    QFETCH(QVector<int>, reading);
    QFETCH(QByteArray, audio);
    QFETCH(QString, mentions);

    MeterImage image;
    ImageWriter writer(&image);
    const QByteArray before = image.external();
    QString error;
    bool written = false;
    if (reading.isEmpty()) {
        written = writer.addAudioRecording(start, audio, &error);
    } else {
        // The row's values form the second reading, behind a valid first one. In first place step
        // 0 would be allowed and its row would not be refused.
        const QVector<ImageWriter::Reading> readings = {{0, 1, 1},
                                                        {reading[0], reading[1], reading[2]}};
        written = writer.addFieldRecording(start, readings, &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QVERIFY(image.external() == before);
}

// An image put together byte by byte, as a dump of a real meter might look.
void TestImageLayout::scanHandMadeImage()
{
    MeterImage image;
    // A reference to the image's own buffer, which put() then changes. Each replacement has the
    // length of what it replaces, so the buffer keeps its size and later addresses stay right.
    QByteArray& m = image.external();
    auto put = [&m](quint32 address, const char* hexBytes) {
        const QByteArray bytes = QByteArray::fromHex(hexBytes);
        m.replace(int(address - 0xF0000000u), bytes.size(), bytes);
    };
    // Two readings, then erased memory.
    put(0xF0000008, "ff150814140630"
                    "01200030"
                    "01210031");
    // A damaged stamp (month 13) still starts a recording: the meter walks it like any other.
    put(0xF0000020, "ff151301000080"
                    "01290039");
    // One reading.
    put(0xF0000040, "ff150814150080"
                    "02220032");
    // Two readings up to the sector's end, one padding byte, then on in the next sector.
    put(0xF000FFF0, "ff150814160080"
                    "03230033"
                    "01240034");
    put(0xF0010001, "ff150814160080");
    put(0xF0010008, "01250035");
    // Up to the sector's end, but the next sector names another recording: it ends here.
    put(0xF001FFF0, "ff150814170080"
                    "03260036"
                    "01270037");
    put(0xF0020001, "ff150814180080");
    put(0xF0020008, "01280038");
    // Audio: a 12-hour stamp (3 pm), data to the end of the sector and on.
    put(0xF010FFF0, "ff150814431500"
                    "7f80817f"
                    "00fe7f01"
                    "02");
    put(0xF0110001, "ff150814431500");
    put(0xF0110008, "7f7f");

    const QVector<ImageScanner::Recording> found = ImageScanner::scan(image);
    QCOMPARE(found.size(), 6);
    // The three tables run in parallel, in address order and with the field area before the audio
    // area. The bytes at 0xF0020001 have no entry: they stand in a bookkeeping position, so they
    // do not start a recording, and the data behind them belongs to none.
    const quint32 addresses[] = {0xF0000008, 0xF0000020, 0xF0000040,
                                 0xF000FFF0, 0xF001FFF0, 0xF010FFF0};
    // The fourth ends at 0xF001000C because it goes on after one padding byte. The fifth fills its
    // sector just as far but ends at 0xF001FFFF, since the copy in the next sector has day 18 and
    // not 17. The audio has 9 samples up to the boundary and 2 from offset 8, hence 0xF011000A.
    const quint32 ends[] = {0xF0000017, 0xF000002B, 0xF000004B, 0xF001000C, 0xF001FFFF, 0xF011000A};
    const char* data[] = {"0120003001210031",         "01290039",         "02220032",
                          "032300330124003401250035", "0326003601270037", "7f80817f00fe7f01027f7f"};
    // The start expected for the second entry is 0xF0000020, though the erased bytes before it are
    // 0xFF as well: the marker is the last 0xFF before the stamp.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(found.at(i).address, addresses[i]);
        QCOMPARE(found.at(i).end, ends[i]);
        QCOMPARE(ImageScanner::data(image, found.at(i)).toHex(), QByteArray(data[i]));
    }
    QCOMPARE(found.at(0).start(), QDateTime(QDate(2015, 8, 14), QTime(14, 6, 30), Qt::UTC));
    // An undecodable stamp makes start() invalid but does not hide the recording; stamp() still
    // gives its six raw bytes, without the marker.
    QVERIFY(!found.at(1).start().isValid());
    QCOMPARE(found.at(1).stamp().toHex(), QByteArray("151301000080"));
    QCOMPARE(found.at(5).kind, ImageScanner::Audio);
    QCOMPARE(found.at(5).start(), QDateTime(QDate(2015, 8, 14), QTime(15, 15, 0), Qt::UTC));
}

// The image remembers how far each area has been written so that a scan can stop there; every
// way of writing must keep that true, or a recording written after the mark would vanish.
void TestImageLayout::scanSeesEveryWayOfWriting_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<quint32>("address");

    // Both addresses lie several sectors beyond what the test writes first, with erased sectors
    // between, so a mark left at the earlier recordings would make the scan miss the new one.
    for (const quint32 address : {0xF0040008u, 0xF0300008u}) {
        const QString area =
            address < 0xF0100000u ? QStringLiteral("field") : QStringLiteral("audio");
        for (const char* how : {"external", "bytes", "writeExternal", "writeExternalAcrossSectors",
                                "eraseThenExternal", "copy"})
            QTest::addRow("%s, %s area", how, qPrintable(area))
                << QString::fromLatin1(how) << address;
    }
}

void TestImageLayout::scanSeesEveryWayOfWriting()
{
    QFETCH(QString, how);
    QFETCH(quint32, address);

    MeterImage image;
    QString error;
    {
        ImageWriter writer(&image);
        QVERIFY2(writer.addFieldRecording(QDateTime(QDate(2026, 5, 1), QTime(6, 0), Qt::UTC),
                                          {{0, 1, 2}, {1, 3, 4}}, &error),
                 qPrintable(error));
        QVERIFY2(writer.addAudioRecording(QDateTime(QDate(2026, 5, 1), QTime(7, 0), Qt::UTC),
                                          QByteArray(16, char(0x7f)), &error),
                 qPrintable(error));
    }
    // A 7-byte header and 4 data bytes, 11 in all. The same bytes serve both areas: one reading in
    // the field area, four samples in the audio area.
    const QByteArray recording = QByteArray::fromHex("ff150814160080"
                                                     "01230033");
    const int offset = int(address - 0xF0000000u);
    MeterImage copy;
    if (how == QLatin1String("external")) {
        image.external().replace(offset, recording.size(), recording);
    } else if (how == QLatin1String("bytes")) {
        image.bytes(MeterImage::External).replace(offset, recording.size(), recording);
    } else if (how == QLatin1String("writeExternal")) {
        std::memcpy(image.writeExternal(address, recording.size()), recording.constData(),
                    size_t(recording.size()));
    } else if (how == QLatin1String("writeExternalAcrossSectors")) {
        // One write from the sector before into the recording's sector: both are written.
        const quint32 from = address - 0x10000u;
        // The range asked for is 0x10000 + 11 bytes long and starts in the preceding sector, while
        // the copy below fills just its last 11 bytes. What is noted as written thus has to follow
        // the requested range up to its end, not the sector of its first address.
        char* bytes = image.writeExternal(from, int(address - from) + recording.size());
        std::memcpy(bytes + (address - from), recording.constData(), size_t(recording.size()));
    } else if (how == QLatin1String("eraseThenExternal")) {
        image.eraseExternal();
        // The order matters: erasing may set the mark back, and the write after it has to move it
        // forward again. The two earlier recordings are gone, which is why one is expected at the
        // end and not three.
        image.external().replace(offset, recording.size(), recording);
    } else { // written in a copy, after the copy was made
        // The mark has to travel with the bytes in both assignments. If the second one kept the
        // mark of the old image, the recording would be in memory but outside the scan.
        copy = image;
        copy.external().replace(offset, recording.size(), recording);
        image = copy;
    }

    const QVector<ImageScanner::Recording> found = ImageScanner::scan(image);
    // The end is checked along with the address, so the scan must also have read the data behind
    // the header and stopped at the erased byte after it.
    QVERIFY(std::any_of(found.cbegin(), found.cend(), [address](const ImageScanner::Recording& r) {
        return r.address == address && r.end == address + 11;
    }));
    QCOMPARE(found.size(), how == QLatin1String("eraseThenExternal") ? 1 : 3);
}

void TestImageLayout::stamps_data()
{
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<QDateTime>("time");

    QTest::newRow("24-hour") << hex("150814140630")
                             << QDateTime(QDate(2015, 8, 14), QTime(14, 6, 30), Qt::UTC);
    QTest::newRow("seconds flag ignored")
        << hex("1508141406b0") << QDateTime(QDate(2015, 8, 14), QTime(14, 6, 30), Qt::UTC);
    // In the hour byte 0x40 means 12-hour time and 0x20 then means morning: 0x43 is 3 pm, 0x63 is
    // 3 am, and 0x72 is 12 am, which is hour 0.
    QTest::newRow("12-hour afternoon")
        << hex("150814430000") << QDateTime(QDate(2015, 8, 14), QTime(15, 0), Qt::UTC);
    QTest::newRow("12-hour morning")
        << hex("150814630000") << QDateTime(QDate(2015, 8, 14), QTime(3, 0), Qt::UTC);
    QTest::newRow("12 am") << hex("150814720000")
                           << QDateTime(QDate(2015, 8, 14), QTime(0, 0), Qt::UTC);
    QTest::newRow("leap day") << hex("240229235959")
                              << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
}

void TestImageLayout::stamps()
{
    QFETCH(QByteArray, stamp);
    QFETCH(QDateTime, time);
    QVERIFY(BcdStamp::isValid(reinterpret_cast<const uchar*>(stamp.constData())));
    QCOMPARE(BcdStamp::decode(stamp), time);
    // The meter writes 24-hour time with the seconds flag set.
    QByteArray written = stamp;
    // encode() always gives 24-hour time, so a 12-hour stamp does not come back unchanged. The
    // expected byte is rebuilt in BCD from the decoded hour: 0x43 becomes 15 and then 0x15.
    if (written[3] & 0x40)
        written[3] = char(((time.time().hour() / 10) << 4) | (time.time().hour() % 10));
    written[5] = char(written[5] | 0x80);
    QCOMPARE(BcdStamp::encode(time), written);
    // The same instant written two hours ahead of UTC, such as 16:06:30+02:00 for 14:06:30, must
    // give the same bytes: encode() goes by the instant, not by the clock time shown.
    QCOMPARE(BcdStamp::encode(time.toOffsetFromUtc(7200)), written);
}

void TestImageLayout::invalidStamps_data()
{
    QTest::addColumn<QByteArray>("stamp");
    QTest::newRow("erased") << hex("ffffffffffff");
    // All zeros are valid BCD digits, but month 0 and day 0 do not exist. The check thus has to
    // cover the calendar as well as the digits, as for 30 February.
    QTest::newRow("cleared") << hex("000000000000");
    QTest::newRow("month 13") << hex("151301000000");
    QTest::newRow("30 February") << hex("150230000000");
    QTest::newRow("hour 24") << hex("150101240000");
    // 0x53 is 12-hour time, afternoon, with the digits 13, beyond the 12 that such a clock can
    // show.
    QTest::newRow("12-hour 13") << hex("150101530000");
    QTest::newRow("minute 60") << hex("150101006000");
    QTest::newRow("digit above 9") << hex("1a0101000000");
}

void TestImageLayout::invalidStamps()
{
    QFETCH(QByteArray, stamp);
    QVERIFY(!BcdStamp::isValid(reinterpret_cast<const uchar*>(stamp.constData())));
    QVERIFY(!BcdStamp::decode(stamp).isValid());
}

void TestImageLayout::audioCodec()
{
    // The code is not linear: 0x7F is the zero level and its neighbour 0x80 is one unit of 63
    // above it, while the end codes lie 504 units away on either side (504 × 63 = 31752).
    QCOMPARE(AudioCodec::decode(0x7F), qint16(0));
    QCOMPARE(AudioCodec::decode(0x80), qint16(63));
    QCOMPARE(AudioCodec::decode(0x00), qint16(-31752));
    QCOMPARE(AudioCodec::decode(0xFE), qint16(31752));
    // Every code is the nearest code to its own sample; beyond the ends the end codes are chosen.
    for (int code = 0; code < 255; ++code)
        QCOMPARE(int(AudioCodec::encode(AudioCodec::decode(uchar(code)))), code);
    // 40000 does not fit a 16-bit sample; cut down to one it would wrap to -25536 and pick a low
    // code. encode() has to take the wider value and clamp it.
    QCOMPARE(int(AudioCodec::encode(40000)), 254);
    QCOMPARE(int(AudioCodec::encode(-40000)), 0);
    // Between two levels the nearer one wins: levels 8 and 31 around 20 (sample (20-512)*63).
    QCOMPARE(int(AudioCodec::encode((19 - 512) * 63.0)), 0);
    // Level 19 is 11 away from 8 and 12 away from 31, so it gets code 0; level 20 is the other way
    // round and gets code 1.
    QCOMPARE(int(AudioCodec::encode((20 - 512) * 63.0)), 1);
}

void TestImageLayout::imageFileErrors_data()
{
    QTest::addColumn<int>("size"); // -1: no file, -2: a folder
    QTest::addColumn<QString>("mentions");

    QTest::newRow("missing") << -1 << "does not exist";
    QTest::newRow("folder") << -2 << "folder";
    QTest::newRow("empty") << 0 << "0 bytes";
    // A valid file has exactly 4194304 bytes, 64 sectors of 64 KiB. The two rows around that
    // number make sure the size is compared for equality and not as a minimum or a maximum.
    QTest::newRow("one byte short") << 4194303 << "4194303 bytes";
    QTest::newRow("one byte long") << 4194305 << "4194305 bytes";
    QTest::newRow("a user-ID dump") << 8 << "exactly 4194304";
}

void TestImageLayout::imageFileErrors()
{
    QFETCH(int, size);
    QFETCH(QString, mentions);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("image.bin"));
    if (size == -2) {
        // The folder gets the very name the image would have, so the path exists but cannot be
        // read as a file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("image.bin")));
    } else if (size >= 0) {
        // The file object goes out of scope with this block, which flushes and closes it, so
        // load() sees the full size.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(size, char(0x11))), qint64(size));
    }

    MeterImage out;
    // A byte that an erased image does not have, as a witness: a load() that cleared or partly
    // filled the target before failing would change it.
    out.external()[0] = char(0x42);
    QString error;
    QVERIFY(!MeterImage::load(path, &out, &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(out.external().at(0), char(0x42)); // untouched
}

void TestImageLayout::imageFileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("meter.bin"));
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    // Both recordings are long enough to continue in a second sector (16380 + 13620 readings,
    // 65521 + 4479 samples), so header copies are part of what must survive the file.
    QVERIFY(writer.addFieldRecording(at(0), fieldReadings(30000), &error));
    QVERIFY(writer.addAudioRecording(at(50000), audioCodes(70000), &error));
    QVERIFY2(image.save(path, &error), qPrintable(error));
    // The file is the external memory and nothing else, which is why the small regions checked
    // below cannot come from it.
    QCOMPARE(QFileInfo(path).size(), qint64(4194304));

    MeterImage loaded;
    QVERIFY2(MeterImage::load(path, &loaded, &error), qPrintable(error));
    QVERIFY(loaded.external() == image.external());
    QCOMPARE(ImageScanner::scan(loaded).size(), 2);
    // The small regions of a loaded image are the defaults, with the identity record.
    QCOMPARE(loaded.bytes(MeterImage::UserId), MeterImage().bytes(MeterImage::UserId));
    QVERIFY(loaded.bytes(MeterImage::UserId).size() >= 7);
}

void TestImageLayout::saveFailureLeavesNoFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The parent folder does not exist and save() is expected not to create it, so the failure
    // comes on opening and must name the path.
    const QString path = dir.filePath(QStringLiteral("missing-folder/meter.bin"));
    QString error;
    QVERIFY(!MeterImage().save(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY(!QFile::exists(path));
}

// The guiless main makes a QCoreApplication, so the tests run without a display. The moc output is
// included below because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestImageLayout)
#include "tst_imagelayout.moc"

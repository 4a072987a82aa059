// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimeConverter.h"

#include <QtTest>

#include <ctime>

namespace {

// Tests the conversion between six-byte meter stamps and QDateTime in both directions, and the
// comparison of two stamps. Each _data slot fills a table with stamps written as hex, and the slot
// of the same name runs once per row. The two helpers here turn those bytes into a DeviceDateTime
// and back, so the tables can show the exact layout: year, month, day, hour, minute and second,
// two decimal digits to a byte. Local-time rows depend on the time zone that initTestCase sets
// before the other slots run.
DeviceDateTime stampOf(const QByteArray& bytes)
{
    Q_ASSERT(bytes.size() == int(sizeof(DeviceDateTime)));
    return DateTimeConverter::fromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()));
}

// Copies the raw memory of the struct, so a comparison covers flag bits too, not just the decoded
// time. The expected stamps have six bytes, so padding in the struct would make the encode rows
// fail.
QByteArray bytesOf(const DeviceDateTime& stamp)
{
    return QByteArray(reinterpret_cast<const char*>(&stamp), int(sizeof stamp));
}

// The meter's two-digit years are placed in the century of the computer's calendar.
int century()
{
    // Integer division drops the last two digits: 2024 / 100 * 100 is 2000. Expected years are
    // built from this instead of being fixed, so they follow the calendar of the computer running
    // the test.
    return QDate::currentDate().year() / 100 * 100;
}

} // namespace

// Qt Test finds the private slots by name and pairs each test with the slot that adds _data to its
// name. Rename both together, or the test loses its rows.
class DateTimeConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decode_data();
    void decode();
    void decodeImpossibleDate_data();
    void decodeImpossibleDate();
    void encode_data();
    void encode();
    void roundTrip_data();
    void roundTrip();
    void equal_data();
    void equal();
};

// Runs once before the other slots and their tables, so every Qt::LocalTime value below is built
// with this offset, whatever the computer's own zone.
void DateTimeConverterTest::initTestCase()
{
    // Encode on a computer two hours ahead of UTC, all year round (a POSIX rule, no tz database).
    qputenv("TZ", "KVT-2");
    // Makes the C library read the changed TZ variable. The sign in a POSIX rule is reversed, so
    // -2 means two hours ahead of UTC.
    tzset();
    const QDateTime probe(QDate(2015, 1, 15), QTime(12, 0), Qt::LocalTime);
    // Stops here with a clear cause if the zone did not take effect. Otherwise the local-time rows
    // would fail with puzzling hour differences.
    QCOMPARE(probe.offsetFromUtc(), 2 * 3600);
}

void DateTimeConverterTest::decode_data()
{
    QTest::addColumn<QByteArray>("stamp");
    QTest::addColumn<int>("yearInCentury");
    // QDate needs a full date, so the rows write 2000 as a filler; decode() takes only month and
    // day from it.
    QTest::addColumn<QDate>("monthDay"); // the year of this date is ignored
    QTest::addColumn<QTime>("time");

    QTest::newRow("example") << QByteArray::fromHex("150814140630") << 15 << QDate(2000, 8, 14)
                             << QTime(14, 6, 30);
    QTest::newRow("cleared memory: day and month raised to 1")
        << QByteArray::fromHex("000000000000") << 0 << QDate(2000, 1, 1) << QTime(0, 0, 0);
    QTest::newRow("last moment of the century")
        << QByteArray::fromHex("991231235959") << 99 << QDate(2000, 12, 31) << QTime(23, 59, 59);
    // Bit 0x40 of the hour byte selects the 12-hour form. In these rows a clear bit 0x20 means
    // afternoon, so 0x43 is 3 + 12 = 15, while 0x63 has that bit set and stays 3.
    QTest::newRow("12-hour, afternoon")
        << QByteArray::fromHex("150814430630") << 15 << QDate(2000, 8, 14) << QTime(15, 6, 30);
    QTest::newRow("12-hour, morning")
        << QByteArray::fromHex("150814630630") << 15 << QDate(2000, 8, 14) << QTime(3, 6, 30);
    // In the 12-hour form only bit 0x10 is left for the tens digit: 0x51 is 0x40 + 0x11, which
    // reads as 11 in the afternoon, or 23.
    QTest::newRow("12-hour, tens digit")
        << QByteArray::fromHex("150814510000") << 15 << QDate(2000, 8, 14) << QTime(23, 0, 0);
    // The bits above each number must be masked off: month 0xe8 gives 08, day 0xd4 gives 14,
    // minute 0xb6 gives 36 and second 0xb0 gives 30.
    QTest::newRow("flag bits ignored")
        << QByteArray::fromHex("15e8d414b6b0") << 15 << QDate(2000, 8, 14) << QTime(14, 36, 30);
    QTest::newRow("written seconds flag")
        << QByteArray::fromHex("150814140680") << 15 << QDate(2000, 8, 14) << QTime(14, 6, 0);
}

void DateTimeConverterTest::decode()
{
    QFETCH(QByteArray, stamp);
    QFETCH(int, yearInCentury);
    QFETCH(QDate, monthDay);
    QFETCH(QTime, time);

    const DeviceDateTime s = stampOf(stamp);
    const QDateTime decoded = DateTimeConverter::fromDevice(&s);

    const QDate date(century() + yearInCentury, monthDay.month(), monthDay.day());
    QCOMPARE(decoded, QDateTime(date, time, Qt::UTC));
    // QDateTime compares moments in time, so an equal local time would pass the check above. The
    // time spec needs a check of its own.
    QCOMPARE(decoded.timeSpec(), Qt::UTC);
}

void DateTimeConverterTest::decodeImpossibleDate_data()
{
    QTest::addColumn<QByteArray>("stamp");

    // These three rows hold proper decimal digits, so only a check of the calendar itself can
    // reject them.
    QTest::newRow("month 13") << QByteArray::fromHex("151314140630");
    QTest::newRow("day 32") << QByteArray::fromHex("150832140630");
    QTest::newRow("30 February") << QByteArray::fromHex("150230140630");
    // A nibble above 9 is no digit, even where the nibbles would add up to a possible value.
    QTest::newRow("year digit above 9") << QByteArray::fromHex("de0214000000");
    // Tens times ten plus units would turn 0x0a into month 10, a real month. The digits must
    // therefore be checked before they are combined.
    QTest::newRow("month digit above 9") << QByteArray::fromHex("150a14140630");
    QTest::newRow("day digit above 9") << QByteArray::fromHex("15081a140630");
    QTest::newRow("hour digit above 9") << QByteArray::fromHex("1508140c0630");
    QTest::newRow("12-hour digit above 9") << QByteArray::fromHex("1508144b0630");
    QTest::newRow("minute digit above 9") << QByteArray::fromHex("150814140a30");
    QTest::newRow("second digit above 9") << QByteArray::fromHex("15081414061a");
}

void DateTimeConverterTest::decodeImpossibleDate()
{
    QFETCH(QByteArray, stamp);

    // No report, no crash: a date or time that does not exist gives no valid time.
    const DeviceDateTime s = stampOf(stamp);
    QVERIFY(!DateTimeConverter::fromDevice(&s).isValid());
}

// Expected stamps are in UTC and have bit 0x80 set in the seconds byte: 30 seconds becomes 0xb0
// and 0 becomes 0x80.
void DateTimeConverterTest::encode_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("stamp");

    const QDate day(2015, 8, 14);
    QTest::newRow("local time, two hours ahead")
        << QDateTime(day, QTime(14, 6, 30), Qt::LocalTime) << QByteArray::fromHex("1508141206b0");
    QTest::newRow("UTC") << QDateTime(day, QTime(14, 6, 30), Qt::UTC)
                         << QByteArray::fromHex("1508141406b0");
    // An offset of -3600 is one hour behind UTC, so 14:06:30 is stored as hour 15.
    QTest::newRow("offset of its own") << QDateTime(day, QTime(14, 6, 30), Qt::OffsetFromUTC, -3600)
                                       << QByteArray::fromHex("1508141506b0");
    QTest::newRow("milliseconds dropped")
        << QDateTime(day, QTime(14, 6, 30, 999), Qt::UTC) << QByteArray::fromHex("1508141406b0");
    // 01:00 on 1 January, two hours ahead, is 23:00 on 31 December 2014 in UTC. Day, month and
    // year must all come from the converted time.
    QTest::newRow("local new year falls in the old year in UTC")
        << QDateTime(QDate(2015, 1, 1), QTime(1, 0, 0), Qt::LocalTime)
        << QByteArray::fromHex("141231230080");
    QTest::newRow("last two digits of the year")
        << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)
        << QByteArray::fromHex("9912312359d9");
}

void DateTimeConverterTest::encode()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, stamp);

    QCOMPARE(bytesOf(DateTimeConverter::fromQDateTime(&time)).toHex(), stamp.toHex());
}

void DateTimeConverterTest::roundTrip_data()
{
    QTest::addColumn<QDateTime>("time");

    // A stamp keeps only two year digits, so a time survives the round trip only within the
    // century used for decoding.
    const int c = century();
    QTest::newRow("start of the century") << QDateTime(QDate(c, 1, 1), QTime(0, 0, 0), Qt::UTC);
    QTest::newRow("end of the century")
        << QDateTime(QDate(c + 99, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // The year 24 of a century is always a leap year, since it divides by 4 but not by 100.
    QTest::newRow("leap day") << QDateTime(QDate(c + 24, 2, 29), QTime(12, 34, 56), Qt::UTC);
    QTest::newRow("local time") << QDateTime(QDate(c + 15, 8, 14), QTime(0, 30, 1), Qt::LocalTime);
    QTest::newRow("now") << QDateTime::currentDateTimeUtc();
}

void DateTimeConverterTest::roundTrip()
{
    QFETCH(QDateTime, time);

    const DeviceDateTime stamp = DateTimeConverter::fromQDateTime(&time);
    const QDateTime back = DateTimeConverter::fromDevice(&stamp);

    // A stamp has no milliseconds. Without removing them here the "now" row would fail at nearly
    // every run.
    const QDateTime toTheSecond = time.toUTC().addMSecs(-time.time().msec());
    QCOMPARE(back, toTheSecond);
}

void DateTimeConverterTest::equal_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same bytes") << QByteArray::fromHex("1508141406b0")
                                << QByteArray::fromHex("1508141406b0") << true;
    QTest::newRow("seconds flag differs")
        << QByteArray::fromHex("1508141406b0") << QByteArray::fromHex("150814140630") << false;
    // Month bytes 0x08 and 0xe8 decode to the same month, yet the stamps must count as different:
    // equality is about the bytes, not the time they stand for.
    QTest::newRow("ignored month bits differ")
        << QByteArray::fromHex("1508141406b0") << QByteArray::fromHex("15e8141406b0") << false;
    QTest::newRow("year differs") << QByteArray::fromHex("1508141406b0")
                                  << QByteArray::fromHex("1608141406b0") << false;
    QTest::newRow("last byte differs")
        << QByteArray::fromHex("1508141406b0") << QByteArray::fromHex("1508141406b1") << false;
}

void DateTimeConverterTest::equal()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, equal);

    const DeviceDateTime sa = stampOf(a);
    const DeviceDateTime sb = stampOf(b);
    QCOMPARE(DateTimeConverter::equal(&sa, &sb), equal);
    // Swapping the arguments must not change the answer.
    QCOMPARE(DateTimeConverter::equal(&sb, &sa), equal);
}

QTEST_GUILESS_MAIN(DateTimeConverterTest)
#include "tst_datetimeconverter.moc"

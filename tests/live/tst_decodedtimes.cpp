// SPDX-License-Identifier: GPL-3.0-or-later
// Decoded readings keep their times as instants and their values from a table of the 256 codes;
// what they give must be exactly what computing each local QDateTime and each power gave: the
// same QDateTimes, the same doubles, and the same time stamps in the exported text, in zones
// with daylight saving, odd offsets and none.

#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "TimestampFormat.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <ctime>

namespace {

// The pattern has neither milliseconds nor a zone, so instants within one second share a text, and
// so do the two passes through an hour that is repeated in autumn.
const char* const TimeFormat = "yyyy/MM/dd HH:mm:ss";

// Switches the whole process to another time zone for the length of a scope. The destructor puts
// the old value back, also when QFAIL or a failed QCOMPARE returns early from the test.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray& zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the variable alone is not enough: tzset() makes the C library take the new zone
        // over.
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

// Built in UTC, so the result does not depend on the zone in force, and an instant within a
// repeated local hour can be named without ambiguity.
qint64 utcMsecs(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
        .toMSecsSinceEpoch();
}

} // namespace

// Each expectation is computed afresh with std::pow or QDateTime and held against what the decoder
// and the formatter return. The formatter is tried in several zones through ZoneScope; the reading
// tests run in the zone the process already has.
class DecodedTimesTest : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreTheFormulasDoubles()
    {
        for (int code = 0; code < 256; ++code) {
            // A higher code is a lower value, a tenth for every 100 steps: code 0 gives 200, code
            // 100 gives 20. The public value is five times that, so code 100 gives 100.
            const double occupational = 200.0 * std::pow(10.0, -double(code) / 100.0);
            QCOMPARE(FieldReading::valueFromCode(uint8_t(code), false), occupational);
            QCOMPARE(FieldReading::valueFromCode(uint8_t(code), true), occupational * 5.0);
        }
    }

    void localTextIsQDateTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("from"); // UTC milliseconds
        QTest::addColumn<int>("stepSeconds");
        QTest::addColumn<int>("count");
        // Two minutes before the change at 01:00 UTC: the local text runs from 01:58:00 and jumps
        // from 01:59:59 to 03:00:00.
        const qint64 springBerlin = utcMsecs(2026, 3, 29, 0, 58, 0);
        // Here the local text steps back, from 02:59:59 to 02:00:00, while the instants go on
        // rising.
        const qint64 autumnBerlin = utcMsecs(2026, 10, 25, 0, 58, 0);
        QTest::newRow("Berlin, summer time begins")
            << QByteArray("Europe/Berlin") << springBerlin << 1 << 300;
        QTest::newRow("Berlin, summer time ends")
            << QByteArray("Europe/Berlin") << autumnBerlin << 1 << 300;
        // A step one second short of an hour shifts minute and second with every sample; 9000 of
        // them cover about 375 days and so both changes.
        QTest::newRow("Berlin, a year in hours")
            << QByteArray("Europe/Berlin") << utcMsecs(2026, 1, 1, 0, 0, 0) << 3599 << 9000;
        QTest::newRow("New York, summer time ends")
            << QByteArray("America/New_York") << utcMsecs(2026, 11, 1, 5, 55, 0) << 7 << 200;
        // The clock goes back from 02:00 to 01:30 at 15:00 UTC, ten minutes after the start.
        QTest::newRow("Lord Howe, half an hour of daylight saving")
            << QByteArray("Australia/Lord_Howe") << utcMsecs(2026, 4, 4, 14, 50, 0) << 11 << 300;
        QTest::newRow("Kathmandu, +5:45")
            << QByteArray("Asia/Kathmandu") << utcMsecs(2026, 6, 1, 18, 0, 0) << 13 << 200;
        QTest::newRow("UTC") << QByteArray("UTC") << utcMsecs(2026, 12, 31, 23, 58, 0) << 1 << 300;
        // No sample is a whole second. Those before the epoch must round down: -500 ms is 00:59:59
        // local time, where cutting towards zero would give 01:00:00.
        QTest::newRow("the epoch and before it")
            << QByteArray("Europe/Berlin") << qint64(-5500) << 1 << 12;
        QTest::newRow("where QDateTime stops asking the C library")
            << QByteArray("Europe/Berlin") << utcMsecs(2037, 12, 31, 23, 59, 50) << 1 << 20;
        // The last millisecond before the change must still read 02:59:59; rounding up would land
        // in winter time.
        QTest::newRow("milliseconds within a second")
            << QByteArray("Europe/Berlin") << utcMsecs(2026, 10, 25, 0, 59, 59) + 999 << 0 << 1;
    }
    void localTextIsQDateTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, from);
        QFETCH(int, stepSeconds);
        QFETCH(int, count);
        const ZoneScope scope(zone);
        TimestampFormat format;
        format.readZone();
        for (int i = 0; i < count; ++i) {
            // Widened before multiplying, as the year's row reaches about 32 billion milliseconds,
            // too many for an int.
            const qint64 msecs = from + qint64(i) * stepSeconds * 1000;
            const QByteArray expected = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime)
                                            .toString(TimeFormat)
                                            .toLatin1();
            // Each instant twice: the second time from the kept text.
            for (int twice = 0; twice < 2; ++twice) {
                const QByteArray actual = format.localText(msecs);
                if (actual != expected)
                    QFAIL(qPrintable(
                        QString("%1 ms: %2 instead of %3")
                            .arg(msecs)
                            .arg(QString::fromLatin1(actual), QString::fromLatin1(expected))));
            }
        }
    }

    // A decoded reading is its instant in local time; a time that was set stays as it was set.
    void readingTimes()
    {
        // Half a minute before Berlin's clocks skip from 02:00 to 03:00, so one minute later reads
        // 03:00:30. This needs a process zone with that change, as no ZoneScope is set here.
        const QDateTime noon(QDate(2026, 3, 29), QTime(1, 59, 30), Qt::LocalTime);
        // 0x3c is 60 seconds after the start and 0x64 is code 100; the pair led by zero continues
        // the same reading.
        static const uint8_t bytes[] = {0x3c, 0x64, 0x00, 0x64};
        FieldReading decoded(nullptr, false);
        uint index = 0;
        decoded.loadFromData(noon, bytes, index, 4);
        QCOMPARE(decoded.dateTime(), noon.addSecs(60));
        // Checked separately, because QDateTime's equality compares instants and would accept the
        // same moment in UTC.
        QCOMPARE(decoded.dateTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(decoded.dateTime().toString("HH:mm:ss"), QStringLiteral("03:00:30"));
        QVERIFY(decoded.isLocalTime());
        QCOMPARE(decoded.msecsSinceEpoch(), noon.toMSecsSinceEpoch() + 60000);

        const QDateTime utc = noon.toUTC();
        FieldReading set(utc, 1, 2, false);
        QCOMPARE(set.dateTime().timeSpec(), Qt::UTC);
        QVERIFY(!set.isLocalTime());
        QCOMPARE(set.msecsSinceEpoch(), utc.toMSecsSinceEpoch());
        const QDateTime offset = utc.toOffsetFromUtc(-5 * 3600);
        set.setDateTime(offset);
        QCOMPARE(set.dateTime().timeSpec(), Qt::OffsetFromUTC);
        QCOMPARE(set.dateTime().toString(TimeFormat), offset.toString(TimeFormat));

        FieldReading none(nullptr, true);
        QVERIFY(!none.hasValidTime());
        QVERIFY(!none.dateTime().isValid());
        // Zero is also the epoch's own value, so only hasValidTime() tells a missing time from
        // that instant.
        QCOMPARE(none.msecsSinceEpoch(), 0);
        none.setMSecsSinceEpoch(utc.toMSecsSinceEpoch());
        QCOMPARE(none.dateTime(), noon);
        none.setDateTime(QDateTime());
        QVERIFY(!none.hasValidTime());

        // The same instant written through the property is no change, in either form.
        QSignalSpy changed(&decoded, &FieldReading::readingChanged);
        QVERIFY(decoded.setProperty("dateTime", noon.addSecs(60).toUTC()));
        QCOMPARE(changed.count(), 0);
        // A minute earlier than the decoded time, hence a real change and exactly one signal.
        QVERIFY(decoded.setProperty("dateTime", noon));
        QCOMPARE(changed.count(), 1);
    }

    // A recording whose stamp is not a local time keeps the stamp's kind of time, and one
    // without a valid stamp has readings without times and without averages.
    void startsThatAreNotLocal()
    {
        QByteArray bytes;
        for (int i = 0; i < 8; ++i)
            bytes += QByteArray::fromHex("3c640064");
        QObject owner;
        const QDateTime utc(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC);
        const QList<FieldReading*> inUtc = FieldDataEntry::decode(bytes, utc, false, &owner);
        QCOMPARE(inUtc.size(), 8);
        // Eight readings of 60 seconds each put the last one at 00:38 UTC.
        QCOMPARE(inUtc.last()->dateTime(), utc.addSecs(8 * 60));
        QCOMPARE(inUtc.last()->dateTime().timeSpec(), Qt::UTC);
        // All eight readings carry code 100, so their average is that code's value, 20.
        QCOMPARE(inUtc.last()->SixMinAvg(), 20.0);

        // The same bytes as before, so the missing stamp alone turns the average from 20 into 0.
        const QList<FieldReading*> timeless =
            FieldDataEntry::decode(bytes, QDateTime(), false, &owner);
        QCOMPARE(timeless.size(), 8);
        QVERIFY(!timeless.last()->dateTime().isValid());
        QCOMPARE(timeless.last()->SixMinAvg(), 0.0);
        QCOMPARE(FieldDataEntry::sixMinAvgOfLatest(timeless), 0.0);
    }
};

QTEST_GUILESS_MAIN(DecodedTimesTest)
#include "tst_decodedtimes.moc"

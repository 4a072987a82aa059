// SPDX-License-Identifier: GPL-3.0-or-later
// Field recordings: value codes, alarm states, the decoder's walk over the recording bytes and
// the six-minute averages.

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// An occupational value code as percent, from the decimal value of 10^(-code/100).
double occ(int code)
{
    // The division is in floating point; in integers every code from 0 to 99 would come out as
    // 200. Code 0 gives 200, code 100 gives 20, and code 30 gives about 100.24, just above the
    // occupational limit of 100.
    return 200.0 * std::pow(10.0, -code / 100.0);
}

// The zone is the process's local one, so comparisons with decoded times work on instants and hold
// in whatever zone the tests run.
const QDateTime Noon(QDate(2015, 8, 14), QTime(12, 0, 0), Qt::LocalTime);

// One reading the decoder should produce. Rows fill it by position, as in {5, 20, 200, 3}, so the
// order of the fields matters.
struct Expected
{
    // Counted from the stamp, not from the previous reading: steps of 5 and 10 seconds give 5 and
    // 15.
    int seconds; // after the entry's stamp
    double eField;
    double hField;
    // 0 is below caution, 1 caution, 2 at the limit, 3 severe; alarmStates_data() holds the
    // thresholds.
    int alarmState;
};

bool near(double actual, double expected)
{
    // The tolerance is relative for values above 1 and absolute below, so an expected 0 can still
    // be met: 200 may be off by 2e-7, 0 by 1e-9. A NaN fails the comparison.
    return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

// The entry's header: marker and stamp, for deliveries through onMemoryRead.
QByteArray headerFor(const QDateTime& local)
{
    // The stamp travels in UTC, so an entry with a local time is converted before its digits are
    // taken.
    const QDateTime u = local.toUTC();
    // Two decimal digits go into one byte, tens in the high half: 59 becomes 0x59. The century is
    // dropped, so 2015 becomes 0x15.
    auto bcd = [](int v) { return char(((v % 100) / 10) << 4 | (v % 10)); };
    QByteArray h(1, char(0xFF));
    h.append(bcd(u.date().year())).append(bcd(u.date().month())).append(bcd(u.date().day()));
    h.append(bcd(u.time().hour())).append(bcd(u.time().minute())).append(bcd(u.time().second()));
    return h;
}

// Hands the entry a whole memory block, header first, as if it had been read from a device. The
// header is built from the entry's own time, so the two agree.
void deliver(DataEntry* entry, const QByteArray& recording)
{
    // The slot is called by name, and the direct connection runs it before invokeMethod returns,
    // so callers can check the entry's state and signals at once. A name or argument list that
    // does not match makes the call return false.
    QVERIFY(QMetaObject::invokeMethod(entry, "onMemoryRead", Qt::DirectConnection,
                                      Q_ARG(Device*, nullptr),
                                      Q_ARG(QByteArray, headerFor(entry->dateTime()) + recording)));
}

} // namespace

// QTest columns and QFETCH need the list type known to the meta-type system. The macro specialises
// a Qt template, so it has to stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(QList<Expected>)

class FieldRecordingTest : public QObject
{
    Q_OBJECT

private slots:
    void valueCodes_data()
    {
        // Public percentages are five times the occupational ones for the same code, because the
        // public scale starts at 1000 instead of 200.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<double>("percent");
        QTest::newRow("0 occupational") << 0 << false << 200.0;
        QTest::newRow("0 public") << 0 << true << 1000.0;
        QTest::newRow("100 occupational") << 100 << false << 20.0;
        QTest::newRow("100 public") << 100 << true << 100.0;
        QTest::newRow("30 occupational") << 30 << false << 100.23744672545445;
        QTest::newRow("254 public") << 254 << true << 2.8840315031266;
    }

    void valueCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, isPublic);
        QFETCH(double, percent);
        const double value = FieldReading::valueFromCode(uint8_t(code), isPublic);
        // Seventeen significant digits identify a double exactly, so a failure message shows even
        // a deviation in the last places.
        QVERIFY2(near(value, percent), qPrintable(QString::number(value, 'g', 17)));
    }

    void alarmStates_data()
    {
        QTest::addColumn<double>("eField");
        QTest::addColumn<double>("hField");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<int>("state");
        // The rows sit on and just below the thresholds, which belong to the higher state: 50, 100
        // and 200 for occupational, 80, 100 and 500 for public.
        QTest::newRow("occ below caution") << 49.99 << 0.0 << false << 0;
        QTest::newRow("occ caution") << 50.0 << 0.0 << false << 1;
        QTest::newRow("occ limit") << 100.0 << 0.0 << false << 2;
        QTest::newRow("occ below severe") << 199.99 << 0.0 << false << 2;
        QTest::newRow("occ severe") << 200.0 << 0.0 << false << 3;
        QTest::newRow("pub below caution") << 79.99 << 0.0 << true << 0;
        QTest::newRow("pub caution") << 80.0 << 0.0 << true << 1;
        QTest::newRow("pub below limit") << 99.99 << 0.0 << true << 1;
        QTest::newRow("pub limit") << 100.0 << 0.0 << true << 2;
        QTest::newRow("pub below severe") << 499.99 << 0.0 << true << 2;
        QTest::newRow("pub severe") << 500.0 << 0.0 << true << 3;
        // The larger field counts: 60 reaches the occupational caution level of 50, although the
        // E-field of 10 does not.
        QTest::newRow("H-field decides") << 10.0 << 60.0 << false << 1;
    }

    void alarmStates()
    {
        QFETCH(double, eField);
        QFETCH(double, hField);
        QFETCH(bool, isPublic);
        QFETCH(int, state);
        // A null time is enough here, since the state comes from the two fields and the limit.
        FieldReading reading(QDateTime(), eField, hField, isPublic);
        QCOMPARE(reading.AlarmState(), 0); // stored values alone do not set it
        reading.setAlarmState();
        QCOMPARE(reading.AlarmState(), state);
        QCOMPARE(reading.MaxField(), std::max(eField, hField));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QList<Expected>>("readings");

        // A reading is a step in seconds, then an E-field code; 0x00 after a code announces
        // another one, the H-field. So 05 64 00 00 is 5 seconds, code 100, continuation, code 0:
        // 20 % and 200 %. The same bytes on the public scale give 100 % and 1000 %.
        QTest::newRow("one reading, occupational")
            << QByteArray::fromHex("05640000") << false << QList<Expected>{{5, 20, 200, 3}};
        QTest::newRow("one reading, public")
            << QByteArray::fromHex("05640000") << true << QList<Expected>{{5, 100, 1000, 3}};
        // The second step follows the code 0x28 directly, so it starts a new reading, and its
        // second is added to the first reading's time. Its missing H-field counts as 0.
        QTest::newRow("second reading without H-field")
            << QByteArray::fromHex("011e0028011e") << false
            << QList<Expected>{{1, occ(30), occ(40), 2}, {2, occ(30), 0, 2}};
        // A step of 0 can only be told from a continuation at the start of the recording; after a
        // code, 0x00 continues the reading.
        QTest::newRow("first reading at the stamp")
            << QByteArray::fromHex("00640064") << false << QList<Expected>{{0, 20, 20, 0}};
        // The third code, 0x1e, would be about 100 % and state 2 if it replaced a field. The state
        // stays 0, and the next reading starts at 0x0a, 10 seconds later.
        QTest::newRow("codes beyond the H-field are skipped")
            << QByteArray::fromHex("056400c8001e0a96") << false
            << QList<Expected>{{5, 20, occ(200), 0}, {15, occ(150), 0, 0}};
        QTest::newRow("odd last byte begins no reading")
            << QByteArray::fromHex("0564002807") << false << QList<Expected>{{5, 20, occ(40), 1}};
        QTest::newRow("odd last byte continues a reading")
            << QByteArray::fromHex("056400") << false << QList<Expected>{{5, 20, 0, 0}};
        // The marker stands where the next step would be; the well-formed bytes behind it must not
        // become a reading.
        QTest::newRow("0xFF ends the recording") << QByteArray::fromHex("05640028ff011e00") << false
                                                 << QList<Expected>{{5, 20, occ(40), 1}};
        QTest::newRow("0xFF first")
            << QByteArray::fromHex("ff011e00") << false << QList<Expected>{};
        QTest::newRow("one byte") << QByteArray::fromHex("05") << false << QList<Expected>{};
        QTest::newRow("empty") << QByteArray() << false << QList<Expected>{};
    }

    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isPublic);
        QFETCH(QList<Expected>, readings);

        QObject owner;
        const QList<FieldReading*> decoded = FieldDataEntry::decode(bytes, Noon, isPublic, &owner);
        // A failed comparison leaves the test function, so this one also guards the at(i) calls
        // below against a list that is too short.
        QCOMPARE(decoded.size(), readings.size());
        for (int i = 0; i < readings.size(); ++i) {
            const FieldReading* r = decoded.at(i);
            const Expected& e = readings.at(i);
            QCOMPARE(r->parent(), &owner);
            QCOMPARE(r->IsFieldReadingPublic(), isPublic);
            QCOMPARE(r->dateTime(), Noon.addSecs(e.seconds));
            QVERIFY2(near(r->EField(), e.eField), qPrintable(QString::number(r->EField())));
            QVERIFY2(near(r->HField(), e.hField), qPrintable(QString::number(r->HField())));
            QCOMPARE(r->AlarmState(), e.alarmState);
            // No row reaches 360 seconds, so no reading has a full window to average.
            QCOMPARE(r->SixMinAvg(), 0.0);
        }
    }

    // The decoder sees only the bytes it is given, not whatever follows them in memory.
    void decodeStopsAtTheEndOfTheData_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("hField");
        QTest::newRow("ends after the E-field") << 2 << 0.0;
        QTest::newRow("ends on the continuation") << 3 << 0.0;
        QTest::newRow("whole reading") << 4 << occ(40);
    }

    void decodeStopsAtTheEndOfTheData()
    {
        QFETCH(int, length);
        QFETCH(double, hField);
        // The array continues past the tested lengths, and fromRawData() does not copy it. At
        // length 2 or 3, a decoder that ran on would find 0x28 and report an H-field instead of 0.
        static const char memory[] = {0x05, 0x64, 0x00, 0x28, 0x00, 0x28};
        QObject owner;
        const QList<FieldReading*> decoded =
            FieldDataEntry::decode(QByteArray::fromRawData(memory, length), Noon, false, &owner);
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(decoded.at(0)->EField(), 20.0);
        QVERIFY(near(decoded.at(0)->HField(), hField));
    }

    void loadFromDataLeavesIndexAfterTheReading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::newRow("complete reading") << QByteArray::fromHex("011e0028011e") << 0u << 4u;
        // The index passes all three codes, 1e, 28 and 1e, and stops at offset 6, on the step 0x05
        // of the next reading.
        QTest::newRow("three codes") << QByteArray::fromHex("011e0028001e05") << 0u << 6u;
        QTest::newRow("cut reading") << QByteArray::fromHex("011e0028011e") << 4u << 6u;
        // The continuation byte is consumed although no code follows it; otherwise the next load
        // would take it for a step of 0.
        QTest::newRow("trailing zero") << QByteArray::fromHex("011e00") << 0u << 3u;
    }

    void loadFromDataLeavesIndexAfterTheReading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, start);
        QFETCH(uint, end);
        FieldReading reading(nullptr, false);
        QSignalSpy changed(&reading, &FieldReading::readingChanged);
        uint index = start;
        reading.loadFromData(Noon, reinterpret_cast<const uint8_t*>(bytes.constData()), index,
                             uint(bytes.size()));
        QCOMPARE(index, end);
        // One signal per load, however many codes the reading has or lacks.
        QCOMPARE(changed.count(), 1);
    }

    // The invokable form has no length: it reads one complete reading at most.
    void invokableLoadFromDataReadsOneChunk()
    {
        static const uint8_t memory[] = {0x01, 0x1e, 0x00, 0x28, 0x00, 0x1e};
        FieldReading reading(nullptr, true);
        uint index = 0;
        reading.loadFromData(Noon, memory, index);
        QCOMPARE(index, FieldReading::ChunkSize);
        QCOMPARE(reading.dateTime(), Noon.addSecs(1));
        QVERIFY(near(reading.EField(), 5 * occ(30)));
        QVERIFY(near(reading.HField(), 5 * occ(40)));
        // On the public scale code 30 is about 501.2 %, just past the severe threshold of 500.
        QCOMPARE(reading.AlarmState(), 3);
    }

    // Seconds are counted on the time line, not on the wall clock: Europe/Berlin moves from
    // 02:00 to 03:00 on 29 March 2015.
    void readingTimesCrossDaylightSaving()
    {
        const QDateTime start(QDate(2015, 3, 29), QTime(1, 59, 0), Qt::LocalTime);
        QObject owner;
        const QList<FieldReading*> decoded =
            FieldDataEntry::decode(QByteArray::fromHex("78640064"), start, false, &owner);
        QCOMPARE(decoded.size(), 1);
        // 0x78 is 120 seconds, which pass the change one minute in. The expected text holds only
        // if the process runs in the Europe/Berlin zone; without the change it would be 02:01.
        QCOMPARE(decoded.at(0)->dateTime().toString("HH:mm"), QStringLiteral("03:01"));
        QCOMPARE(start.secsTo(decoded.at(0)->dateTime()), 120);
    }

    void sixMinAvg_data()
    {
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("average");
        // Each value holds until the next reading, so the latest one has no weight yet: six
        // intervals of 10 average 10, and the 40 does not count.
        QTest::newRow("six minutes at 10, then 40")
            << QList<int>{0, 60, 120, 180, 240, 300, 360}
            << QList<double>{10, 10, 10, 10, 10, 10, 40} << 10.0;
        // The window runs from second 40 to 400, where only the 50 holds.
        QTest::newRow("window inside the first interval")
            << QList<int>{0, 400} << QList<double>{50, 10} << 50.0;
        // The window runs from second 60 to 420: 240 s at 100 and 120 s at 20 make 26400, over 360
        // s about 73.3.
        QTest::newRow("window starts inside an interval")
            << QList<int>{0, 300, 420} << QList<double>{100, 20, 0} << 26400.0 / 360;
        // Without a full 360 seconds the average stays 0 instead of being taken over a shorter
        // span.
        QTest::newRow("one second short of the window")
            << QList<int>{0, 359} << QList<double>{50, 10} << 0.0;
        QTest::newRow("single reading") << QList<int>{0} << QList<double>{50} << 0.0;
    }

    void sixMinAvg()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QList<double>, values);
        QFETCH(double, average);
        QObject owner;
        QList<FieldReading*> readings;
        for (int i = 0; i < seconds.size(); ++i)
            readings.append(new FieldReading(Noon.addSecs(seconds.at(i)), values.at(i),
                                             values.at(i) / 2, &owner));
        QVERIFY(near(FieldDataEntry::sixMinAvgOfLatest(readings), average));
    }

    // The decoder gives each reading its average when it is the latest, and never revisits it.
    void decodedAveragesFollowTheRecording()
    {
        // 200 % at the stamp, then 20 % every 60 seconds.
        QByteArray bytes = QByteArray::fromHex("00000000");
        for (int i = 0; i < 7; ++i)
            bytes += QByteArray::fromHex("3c640064");
        QObject owner;
        QList<double> averages;
        for (const FieldReading* r : FieldDataEntry::decode(bytes, Noon, false, &owner))
            averages.append(r->SixMinAvg());
        // At 360 s the window holds 60 s at 200 and 300 s at 20, so 18000 / 360 = 50. At 420 s the
        // first minute has dropped out and 20 remains. The six readings before have no full
        // window.
        QCOMPARE(averages, (QList<double>{0, 0, 0, 0, 0, 0, 50, 20}));
    }

    void entryDecodesEachDelivery()
    {
        FieldDataEntry entry(Noon.toUTC(), 0xF0000100, false);
        QCOMPARE(entry.type(), DataEntry::Field);
        QStringList events;
        connect(&entry, &DataEntry::loaded, this, [&] { events << "loaded"; });
        connect(&entry, &FieldDataEntry::fieldReadingsChanged, this,
                [&] { events << QString("fieldReadingsChanged %1").arg(entry.isLoaded()); });

        deliver(&entry, QByteArray::fromHex("05640000"));
        // The entry already counts as loaded when the readings are announced, so a listener may
        // read them from the signal.
        QCOMPARE(events, (QStringList{"loaded", "fieldReadingsChanged 1"}));
        const QList<FieldReading*> first = entry.fieldReadings();
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0)->parent(), &entry);
        QCOMPARE(first.at(0)->dateTime(), Noon.addSecs(5));

        // A longer recording decodes afresh from its first byte; the old readings stay alive.
        deliver(&entry, QByteArray::fromHex("05640000011e0028"));
        const QList<FieldReading*> second = entry.fieldReadings();
        QCOMPARE(second.size(), 2);
        QVERIFY(!second.contains(first.at(0)));
        // Code that still holds a reading from the earlier delivery keeps a valid pointer, since
        // the entry remains its owner.
        QCOMPARE(first.at(0)->parent(), &entry);
        QCOMPARE(events.count("fieldReadingsChanged 1"), 2);

        const QList<QVariant> variants = entry.fieldReadingsVariantList();
        QCOMPARE(variants.size(), 2);
        QCOMPARE(variants.at(1).value<FieldReading*>(), second.at(1));
        QCOMPARE(entry.property("fieldReadings").value<QList<FieldReading*>>(), second);
    }

    void emptyRecordingStillLoads()
    {
        FieldDataEntry entry(Noon.toUTC(), 0xF0000100, true);
        QSignalSpy changed(&entry, &FieldDataEntry::fieldReadingsChanged);
        // A lone step byte begins no reading, yet the delivery completes the entry and is
        // announced once.
        deliver(&entry, QByteArray::fromHex("05"));
        QVERIFY(entry.isLoaded());
        QVERIFY(entry.isValid());
        QVERIFY(entry.fieldReadings().isEmpty());
        QCOMPARE(changed.count(), 1);
        entry.updateLatestReadingSixMinAvg(); // nothing to update
    }

    void updateLatestReadingSixMinAvg()
    {
        FieldDataEntry entry(Noon.toUTC(), 0xF0000100, false);
        deliver(&entry, QByteArray::fromHex("00000000"
                                            "3c640064"
                                            "3c640064"
                                            "3c640064"
                                            "3c640064"
                                            "3c640064"
                                            "3c640064"));
        FieldReading* latest = entry.fieldReadings().last();
        QCOMPARE(latest->SixMinAvg(), 50.0);
        // An impossible average is planted so that the next call has to compute the value again to
        // pass.
        latest->setSixMinAvg(-1);
        entry.updateLatestReadingSixMinAvg();
        QCOMPARE(latest->SixMinAvg(), 50.0);
    }

    // Property writes notify only on a change; the plain setters never notify.
    void propertyWritesNotifyOnChange()
    {
        FieldReading reading(Noon, 10, 20, false);
        QSignalSpy changed(&reading, &FieldReading::readingChanged);
        // setProperty() returns true only for a declared property that accepts the value; a
        // misspelt name would return false.
        QVERIFY(reading.setProperty("EField", 10.0));
        QVERIFY(reading.setProperty("dateTime", Noon));
        QCOMPARE(changed.count(), 0);
        QVERIFY(reading.setProperty("HField", 30.0));
        QVERIFY(reading.setProperty("dateTime", Noon.addSecs(1)));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(reading.HField(), 30.0);
        reading.setFields(1, 2);
        reading.setDateTime(Noon);
        reading.setSixMinAvg(3);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(reading.AlarmState(), 0);
    }
};

QTEST_GUILESS_MAIN(FieldRecordingTest)
#include "tst_fieldrecording.moc"

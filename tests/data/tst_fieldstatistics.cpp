// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a field recording against hand-computed figures, and the live recording's
// running statistics against a full count of the same readings. Runs with TZ=Europe/Berlin.

#include "LiveEntry.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatistics.h"

#include <QRandomGenerator>
#include <QtTest>

#include <array>
#include <memory>

namespace {

// A reading at a number of seconds after the recording's start, with its E-field and H-field.
struct Row
{
    qint64 at;
    double e;
    double h;
};

using Alarms = std::array<qint64, 4>;

// An expected extreme: its value and the seconds after the start of its first occurrence.
struct Expected
{
    double value;
    qint64 at;
};

} // namespace

Q_DECLARE_METATYPE(QVector<Row>)
Q_DECLARE_METATYPE(Alarms)
Q_DECLARE_METATYPE(Expected)

namespace {

// Readings as the decoder makes them: alarm state from the limit, six-minute average as each one
// becomes the latest.
QList<FieldReading*> readingsOf(const QVector<Row>& rows, const QDateTime& start, bool isPublic,
                                QObject* parent)
{
    QList<FieldReading*> readings;
    for (const Row& row : rows) {
        auto* reading = new FieldReading(start.addSecs(row.at), row.e, row.h, isPublic, parent);
        reading->setAlarmState();
        readings.append(reading);
        reading->setSixMinAvg(FieldDataEntry::sixMinAvgOfLatest(readings));
    }
    return readings;
}

QByteArray randomRecording(QRandomGenerator& random, int readings)
{
    return LiveEntry::randomRecording(random, readings, 120, LiveEntry::Continuations::One);
}

QString differences(const FieldStatistics& a, const FieldStatistics& b)
{
    QStringList found;
    auto check = [&](const char* name, bool same) {
        if (!same)
            found << QString::fromLatin1(name);
    };
    auto sameExtreme = [](const FieldStatistics::Extreme& x, const FieldStatistics::Extreme& y) {
        return x.value == y.value && x.time == y.time;
    };
    check("readings", a.readings == b.readings);
    check("limit", a.isPublic == b.isPublic);
    check("duration", a.durationSeconds == b.durationSeconds);
    check("peak", sameExtreme(a.peak, b.peak));
    check("peak E", sameExtreme(a.peakE, b.peakE));
    check("peak H", sameExtreme(a.peakH, b.peakH));
    check("mean", a.mean == b.mean);
    check("six-minute average", sameExtreme(a.maxSixMinAvg, b.maxSixMinAvg));
    check("above the limit", a.secondsAboveLimit == b.secondsAboveLimit);
    check("alarm states", a.secondsInAlarm == b.secondsInAlarm);
    return found.join(QStringLiteral(", "));
}

} // namespace

class FieldStatisticsTest : public QObject
{
    Q_OBJECT

private slots:
    void figures_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QVector<Row>>("rows");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<Expected>("peak");
        QTest::addColumn<Expected>("peakE");
        QTest::addColumn<Expected>("peakH");
        QTest::addColumn<double>("mean");
        QTest::addColumn<Expected>("maxSixMinAvg");
        QTest::addColumn<qint64>("aboveLimit");
        QTest::addColumn<Alarms>("alarms");

        const QDateTime noon(QDate(2026, 11, 4), QTime(15, 0), Qt::LocalTime);
        // Plain mean of the one exposure; no interval, so no time anywhere.
        QTest::newRow("one reading") << noon << false << QVector<Row>{{0, 30, 40}} << qint64(0)
                                     << Expected{40, 0} << Expected{30, 0} << Expected{40, 0}
                                     << 40.0 << Expected{0, 0} << qint64(0) << Alarms{};
        // The first value holds for the 30 s; the last holds for no time.
        QTest::newRow("two readings")
            << noon << false << QVector<Row>{{0, 120, 10}, {30, 10, 50}} << qint64(30)
            << Expected{120, 0} << Expected{120, 0} << Expected{50, 30} << 120.0 << Expected{0, 0}
            << qint64(30) << Alarms{0, 0, 30, 0};
        // 60 % twice: the first time counts. Mean (10*10 + 10*60 + 20*60) / 40.
        QTest::newRow("equal peaks")
            << noon << false << QVector<Row>{{0, 10, 10}, {10, 60, 20}, {20, 20, 60}, {40, 5, 5}}
            << qint64(40) << Expected{60, 10} << Expected{60, 10} << Expected{60, 20} << 47.5
            << Expected{0, 0} << qint64(0) << Alarms{10, 30, 0, 0};
        // No time passes: the plain mean of 30, 50 and 10.
        QTest::newRow("all steps 0")
            << noon << false << QVector<Row>{{0, 20, 30}, {0, 50, 40}, {0, 10, 10}} << qint64(0)
            << Expected{50, 0} << Expected{50, 0} << Expected{40, 0} << 30.0 << Expected{0, 0}
            << qint64(0) << Alarms{};
        // The seventh reading is the first one six minutes in: its average is the 10 before it.
        QTest::newRow("six minutes")
            << noon << false << QVector<Row>{{0, 10, 0},   {60, 10, 0},  {120, 10, 0}, {180, 10, 0},
                                             {240, 10, 0}, {300, 10, 0}, {360, 40, 0}}
            << qint64(360) << Expected{40, 360} << Expected{40, 360} << Expected{0, 0} << 10.0
            << Expected{10, 360} << qint64(0) << Alarms{360, 0, 0, 0};
        // 90, 60, 300, 600 for 10, 20, 10, 5 s: public states 1, 0, 2, 3; occupational 1, 1, 3,
        // 3. Mean (900 + 1200 + 3000 + 3000) / 45 either way.
        const QVector<Row> levels{{0, 90, 0}, {10, 60, 0}, {30, 300, 0}, {40, 0, 600}, {45, 0, 0}};
        QTest::newRow("public thresholds")
            << noon << true << levels << qint64(45) << Expected{600, 40} << Expected{300, 30}
            << Expected{600, 40} << 180.0 << Expected{0, 0} << qint64(15) << Alarms{20, 10, 10, 5};
        QTest::newRow("occupational thresholds")
            << noon << false << levels << qint64(45) << Expected{600, 40} << Expected{300, 30}
            << Expected{600, 40} << 180.0 << Expected{0, 0} << qint64(15) << Alarms{0, 30, 0, 15};
        // 01:59:00 CET to 03:00:30 CEST is 90 s, not the 3690 s the clock faces differ by.
        // Mean (30*50 + 60*150) / 90.
        const QDateTime beforeChange(QDate(2026, 3, 29), QTime(1, 59), Qt::LocalTime);
        QTest::newRow("Europe/Berlin change")
            << beforeChange << false << QVector<Row>{{0, 50, 0}, {30, 150, 0}, {90, 20, 0}}
            << qint64(90) << Expected{150, 30} << Expected{150, 30} << Expected{0, 0}
            << 10500.0 / 90.0 << Expected{0, 0} << qint64(60) << Alarms{0, 30, 60, 0};
    }
    void figures()
    {
        QFETCH(QDateTime, start);
        QFETCH(bool, isPublic);
        QFETCH(QVector<Row>, rows);
        QObject owner;
        const FieldStatistics s =
            FieldStatistics::of(readingsOf(rows, start, isPublic, &owner), isPublic);

        auto compareExtreme = [&](const FieldStatistics::Extreme& actual, const char* column) {
            const Expected expected =
                *static_cast<const Expected*>(QTest::qData(column, qMetaTypeId<Expected>()));
            QVERIFY2(qFuzzyCompare(actual.value, expected.value),
                     qPrintable(QString("%1: %2 instead of %3")
                                    .arg(column)
                                    .arg(actual.value)
                                    .arg(expected.value)));
            QCOMPARE(actual.time, start.addSecs(expected.at).toUTC());
        };
        QCOMPARE(s.readings, rows.size());
        QCOMPARE(s.isPublic, isPublic);
        QTEST(s.durationSeconds, "duration");
        compareExtreme(s.peak, "peak");
        compareExtreme(s.peakE, "peakE");
        compareExtreme(s.peakH, "peakH");
        QTEST(s.mean, "mean");
        compareExtreme(s.maxSixMinAvg, "maxSixMinAvg");
        QTEST(s.secondsAboveLimit, "aboveLimit");
        QTEST(s.secondsInAlarm, "alarms");
    }

    void noReadingsHaveNoFigures()
    {
        const FieldStatistics s = FieldStatistics::of({}, true);
        QCOMPARE(s.readings, 0);
        QVERIFY(!s.hasReadings());
        QVERIFY(s.isPublic);
        QVERIFY(s.peak.time.isNull());
        QCOMPARE(s.durationSeconds, qint64(0));
    }

    // A UTC stamp, a local one (as every meter's) across the change back from summer time, and
    // none, whose readings have no time.
    void liveRecordingEqualsAFullCount_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("UTC start") << QDateTime(QDate(2026, 10, 25), QTime(0, 40), Qt::UTC);
        QTest::newRow("local start") << QDateTime(QDate(2026, 10, 25), QTime(1, 40), Qt::LocalTime);
        QTest::newRow("no start") << QDateTime();
    }
    // The entry keeps running figures while a recording grows, cut anywhere (also inside a
    // reading, whose later delivery replaces it), and starts afresh when the bytes change.
    void liveRecordingEqualsAFullCount()
    {
        QFETCH(QDateTime, start);
        QRandomGenerator random(15);
        QByteArray recording = randomRecording(random, 1500);
        LiveEntry entry(start, false, 0xF0000040);
        QCOMPARE(entry.statistics().readings, 0);
        int cut = 0;
        while (cut < recording.size()) {
            cut = qMin(recording.size(), cut + random.bounded(1, 30));
            entry.onDataAvailable(recording.left(cut), true);
            const FieldStatistics full = FieldStatistics::of(entry.fieldReadings(), false);
            const QString why = differences(entry.statistics(), full);
            QVERIFY2(why.isEmpty(), qPrintable(QString("after %1 bytes: %2").arg(cut).arg(why)));
        }
        QCOMPARE(entry.statistics().durationSeconds > 3600, start.isValid());

        recording[8] = char(uchar(recording[8]) == 100 ? 101 : 100);
        entry.onDataAvailable(recording, true);
        const QString why =
            differences(entry.statistics(), FieldStatistics::of(entry.fieldReadings(), false));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(FieldStatisticsTest)
#include "tst_fieldstatistics.moc"

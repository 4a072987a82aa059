// SPDX-License-Identifier: GPL-3.0-or-later
// The fast number and time-stamp formatting of the text exports, against what Qt itself gives
// (QString::number(v, 'g', 6) and QDateTime::toString), over tables of edge cases and wide sweeps.

#include "NumberFormat.h"
#include "TimestampFormat.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <time.h>

namespace {

// Both time-stamp tests build their expected text with this pattern, so it has to spell the same
// layout that TimestampFormat writes.
const QString TimeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

// The reference text for one value. Latin-1 loses nothing here, since the 'g' format yields ASCII
// only, nan and inf included.
QByteArray qtNumber(double value)
{
    return QString::number(value, 'g', 6).toLatin1();
}

// The first value whose fast text differs from Qt's, as a message; empty when all agree.
QString firstMismatch(const QVector<double>& values)
{
    // Texts are compared, not numbers, so a NaN can be checked too although it never equals
    // itself. The sweep stops at the first difference, and the value is reported with 17 digits,
    // enough to tell any double from its neighbours.
    for (double v : values) {
        const QByteArray fast = NumberFormat::general6(v);
        if (fast != qtNumber(v))
            return QStringLiteral("%1: got %2, Qt gives %3")
                .arg(QString::number(v, 'g', 17), QString::fromLatin1(fast),
                     QString::fromLatin1(qtNumber(v)));
    }
    return QString();
}

} // namespace

class NumberFormatTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot before the test functions, and each _data slot before the test it is
    // named after.
    void initTestCase();
    void general6_data();
    void general6();
    void general6MatchesQt_data();
    void general6MatchesQt();
    void integer();
    void timestampMatchesQt_data();
    void timestampMatchesQt();
    void timestampEdges();
};

void NumberFormatTest::initTestCase()
{
    // The daylight-saving rows need a zone that has them, also when run outside CTest.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C runtime take up the new TZ value; it has to follow qputenv and come before the
    // first local-time conversion.
    tzset();
}

void NumberFormatTest::general6_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("zero") << 0.0 << QByteArray("0");
    // The sign of a negative zero is dropped.
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("half") << 0.5 << QByteArray("0.5");
    QTest::newRow("the limit") << 100.0 << QByteArray("100");
    QTest::newRow("six digits kept") << 12.34567 << QByteArray("12.3457");
    QTest::newRow("exponent at 6") << 1234567.0 << QByteArray("1.23457e+06");
    // The seventh digit is an exact 5. Rounding half to even would keep the 6 and give
    // 1.23456e+06.
    QTest::newRow("tie rounds up") << 1234565.0 << QByteArray("1.23457e+06");
    QTest::newRow("whole tie rounds up") << 123456.5 << QByteArray("123457");
    // Rounding gives 1000000, whose exponent 6 is no longer below the precision of 6. The form
    // must therefore be chosen after rounding, not from the unrounded value.
    QTest::newRow("rounds into the next power") << 999999.5 << QByteArray("1e+06");
    QTest::newRow("largest plain") << 999999.0 << QByteArray("999999");
    QTest::newRow("1e-4 plain") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("1e-5 exponent") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("small digits") << 0.000123456 << QByteArray("0.000123456");
    QTest::newRow("negative") << -12.5 << QByteArray("-12.5");
    QTest::newRow("binary noise") << 0.30000000000000004 << QByteArray("0.3");
    QTest::newRow("just below a tie") << 99999.95 << QByteArray("99999.9");
    QTest::newRow("code 0 occupational") << 200.0 << QByteArray("200");
    QTest::newRow("code 30 occupational") << 200.0 * std::pow(10.0, -0.3) << QByteArray("100.237");
    QTest::newRow("code 254 public") << 1000.0 * std::pow(10.0, -2.54) << QByteArray("2.88403");
    QTest::newRow("large") << 1e21 << QByteArray("1e+21");
    QTest::newRow("tiny") << 1e-300 << QByteArray("1e-300");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << QByteArray("nan");
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << QByteArray("inf");
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << QByteArray("-inf");
}

void NumberFormatTest::general6()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    // The fixed text is checked first, then Qt's own, so an expected text in the table that
    // differs from Qt cannot pass unnoticed.
    QCOMPARE(NumberFormat::general6(value), text);
    QCOMPARE(NumberFormat::general6(value), qtNumber(value));
}

void NumberFormatTest::general6MatchesQt_data()
{
    QTest::addColumn<QVector<double>>("values");

    // The fixed seed makes a failure repeatable. The tables below draw from this one generator in
    // turn, so an extra draw changes the values of those after it.
    QRandomGenerator random(20260329);
    QVector<double> logUniform;
    for (int i = 0; i < 400000; ++i) {
        // The exponent is drawn evenly from -30 up to 30, so small and large magnitudes are
        // equally frequent: a draw of 33 gives 10^3 = 1000.
        const double magnitude = std::pow(10.0, random.bounded(60.0) - 30.0);
        logUniform.append(random.bounded(2) ? magnitude : -magnitude);
    }
    QTest::newRow("log-uniform 1e-30..1e30") << logUniform;

    QVector<double> bits;
    for (int i = 0; i < 200000; ++i) {
        const quint64 pattern = random.generate64();
        double v;
        // Copying the bytes reinterprets the pattern without breaking the aliasing rules. About
        // one pattern in 2048 has all exponent bits set and is a NaN or an infinity.
        std::memcpy(&v, &pattern, sizeof v);
        bits.append(v);
    }
    QTest::newRow("random bit patterns") << bits;

    // Everything the meter can record, against both limits, and the ranges averages fall in.
    QVector<double> meter;
    for (int code = 0; code < 256; ++code) {
        const double occupational = 200.0 * std::pow(10.0, -double(code) / 100.0);
        // A fifth of the limit makes the percentage five times as large: code 100 gives 20 and
        // 100.
        meter << occupational << occupational * 5.0;
    }
    for (int i = 0; i < 100000; ++i)
        meter << random.bounded(1000.0) << random.bounded(1.0) << double(random.bounded(2000000));
    QTest::newRow("meter values") << meter;

    // Exact ties at the sixth digit and their neighbours: Qt rounds them away from zero.
    QVector<double> ties;
    for (int n = 0; n < 20000; ++n) {
        // A whole number of six digits, so adding 0.5, which a double holds exactly here, puts the
        // tie right behind the sixth digit.
        const double whole = 100000.0 + random.bounded(900000);
        // With 123456 these are 123456.5, which gives 123457, and the doubles next to it, which
        // give 123456 below and 123457 above.
        ties << whole + 0.5 << std::nextafter(whole + 0.5, 0.0) << std::nextafter(whole + 0.5, 2e6);
        ties << (whole * 10 + 5) << (whole * 100 + 50) << -(whole + 0.5);
        // A factor of 1024 changes only the binary exponent, so the same mantissa is tried at
        // other decimal scales without a rounding error.
        ties << (whole + 0.5) / 1024.0 << (whole + 0.5) * 1024.0;
    }
    QTest::newRow("ties") << ties;

    // Around every power of ten the formatter can meet, where the exponent is decided.
    QVector<double> powers;
    for (int e = -30; e <= 30; ++e) {
        const double p = std::pow(10.0, e);
        double below = p, above = p;
        for (int i = 0; i < 50; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 1e300);
            powers << below << above;
        }
        // These lie where six digits either stay below the power or round up to it. For e = 6 the
        // first two are about 999999.5, giving 1e+06, and 999999.49, giving 999999.
        powers << p << p * 0.9999995 << p * 0.99999949 << p * 0.9999995000001 << p * 1.0000005;
    }
    QTest::newRow("powers of ten") << powers;

    QVector<double> extremes{std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::epsilon(),
                             9007199254740992.0,
                             9007199254740993.0,
                             1e15,
                             123456789012.0,
                             1.0000005};
    QTest::newRow("extremes") << extremes;
}

void NumberFormatTest::general6MatchesQt()
{
    QFETCH(QVector<double>, values);
    const QString mismatch = firstMismatch(values);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void NumberFormatTest::integer()
{
    // The smallest int is written as a difference because 2147483648 does not fit an int. It also
    // has no positive counterpart, so plain negation would overflow.
    for (int v : {0, 1, 3, -1, 42, -2147483647 - 1, 2147483647}) {
        char buffer[NumberFormat::MaxLength];
        // The return value is the length of the text in the caller's buffer, so no terminating
        // zero is needed.
        QCOMPARE(QByteArray(buffer, NumberFormat::integer(v, buffer)), QByteArray::number(v));
    }
}

void NumberFormatTest::timestampMatchesQt_data()
{
    QTest::addColumn<QDateTime>("firstUtc");
    QTest::addColumn<int>("stepSeconds");
    QTest::addColumn<int>("count");

    // Readings are built as the decoder builds them: the previous local time plus the step.
    QTest::newRow("spring forward 2026-03-29 01:00 UTC")
        << QDateTime(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC) << 1 << 7200;
    // Local time runs from 02:00:00 to 02:59:59 twice, first in summer time and then in winter
    // time.
    QTest::newRow("fall back 2026-10-25 01:00 UTC")
        << QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC) << 1 << 7200;
    QTest::newRow("over midnight and a month end")
        << QDateTime(QDate(2026, 4, 30), QTime(21, 0), Qt::UTC) << 7 << 3000;
    // The start is 21:00 in Berlin, so the year changes at step 43 (43 * 254 = 10922 s, past the
    // 10800 s to midnight).
    QTest::newRow("a year end in long steps")
        << QDateTime(QDate(2026, 12, 31), QTime(20, 0), Qt::UTC) << 254 << 500;
    // The start is 23:00 in Berlin, so step 60 is 00:00 on 29 February.
    QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 28), QTime(22, 0), Qt::UTC) << 60 << 200;
}

void NumberFormatTest::timestampMatchesQt()
{
    QFETCH(QDateTime, firstUtc);
    QFETCH(int, stepSeconds);
    QFETCH(int, count);

    // One formatter serves the whole row, so what it caches from one time is carried into the
    // next, across midnights and clock changes.
    TimestampFormat format;
    QDateTime local = firstUtc.toLocalTime();
    for (int i = 0; i < count; ++i) {
        const QByteArray expected = local.toString(TimeFormat).toLatin1();
        const QByteArray actual = format.text(local);
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("%1: got %2, expected %3")
                                 .arg(local.toString(Qt::ISODate), QString::fromLatin1(actual),
                                      QString::fromLatin1(expected))));
        local = local.addSecs(stepSeconds);
    }
}

void NumberFormatTest::timestampEdges()
{
    TimestampFormat format;
    // Each time is formatted in its own zone, as QDateTime::toString does.
    const QDateTime utc(QDate(2015, 3, 17), QTime(13, 25, 1), Qt::UTC);
    QCOMPARE(format.text(utc), QByteArray("2015/03/17 13:25:01"));
    // The same instant in winter time, one hour ahead of UTC. The date stays the same while the
    // zone changes.
    QCOMPARE(format.text(utc.toLocalTime()), QByteArray("2015/03/17 14:25:01"));
    const QDateTime offset = utc.toOffsetFromUtc(-5 * 3600);
    QCOMPARE(format.text(offset), offset.toString(TimeFormat).toLatin1());
    // The same day again after another one: the cached date must follow.
    QCOMPARE(format.text(utc.addDays(1)), QByteArray("2015/03/18 13:25:01"));
    QCOMPARE(format.text(utc), QByteArray("2015/03/17 13:25:01"));

    // An invalid time gives an empty text.
    QCOMPARE(format.text(QDateTime()), QByteArray());
    // Years that are not four plain digits: five digits, negative, and three digits. Qt's own text
    // is the expectation for them.
    for (const QDateTime& unusual : {QDateTime(QDate(12345, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                     QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
                                     QDateTime(QDate(999, 12, 31), QTime(23, 59, 59), Qt::UTC)})
        QCOMPARE(format.text(unusual), unusual.toString(TimeFormat).toLatin1());
}

QTEST_GUILESS_MAIN(NumberFormatTest)
#include "tst_numberformat.moc"

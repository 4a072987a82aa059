// SPDX-License-Identifier: GPL-3.0-or-later
// The axes' labels and tick positions. Runs with TZ=Europe/Berlin.

#include <DateAxis.h>
#include <PercentAxis.h>
#include <StringFormatAxis.h>

#include <QDateTime>
#include <QtTest>

#include <memory>

namespace {
// Text ending in Z is read as UTC whatever TZ is, so rows name exact instants and only the
// expected labels depend on the time zone. A double holds present-day milliseconds since the epoch
// exactly.
double utc(const char* text)
{
    return double(
        QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toMSecsSinceEpoch());
}

// Any kind other than "percent" or "date" gives the format axis, so a misspelt kind in a row isn't
// reported here. The caller owns the axis.
std::unique_ptr<AxisBase> makeAxis(const QString& kind)
{
    if (kind == QLatin1String("percent"))
        return std::make_unique<PercentAxis>();
    if (kind == QLatin1String("date"))
        return std::make_unique<DateAxis>();
    auto axis = std::make_unique<StringFormatAxis>();
    axis->setFormat(QStringLiteral("%1 V"));
    return axis;
}
} // namespace

// Qt Test runs each slot once per row of its _data partner; the names given to QFETCH must match
// the column names there.
class TestAxes : public QObject
{
    Q_OBJECT

private slots:
    void describe_data();
    void describe();
    void tickValues_data();
    void tickValues();
    void percentRangeIsFixed();
    void percentFitFollowsTheData_data();
    void percentFitFollowsTheData();
};

// The step picks the precision of a date label: 5000 ms shows seconds, 300000 ms stops at minutes,
// and 86400000 ms leaves just the date.
void TestAxes::describe_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");

    QTest::newRow("the limit") << "percent" << 1.0 << 0.25 << "100 %";
    QTest::newRow("public scale") << "percent" << 10.0 << 1.25 << "1000 %";
    QTest::newRow("eighths of 1") << "percent" << 0.125 << 0.125 << "12.5 %";
    // A tick computed as a sum can miss 0 by a rounding error; a plain conversion of this value
    // could print "-0 %".
    QTest::newRow("zero, not minus zero") << "percent" << -1e-18 << 0.25 << "0 %";
    // Berlin is one hour ahead of UTC in January and two in July, hence 13:34 here and 14:34 in
    // the next row.
    QTest::newRow("seconds, local time")
        << "date" << utc("2024-01-15T12:34:56Z") << 5000.0 << "13:34:56";
    QTest::newRow("minutes, summer time")
        << "date" << utc("2024-07-15T12:34:56Z") << 300000.0 << "14:34";
    // 23:30 UTC is already 00:30 on the 16th in Berlin, so a label made from the UTC date would
    // fail.
    QTest::newRow("days") << "date" << utc("2024-01-15T23:30:00Z") << 86400000.0 << "2024-01-16";
    QTest::newRow("milliseconds") << "date" << utc("2024-01-15T12:34:56.250Z") << 250.0
                                  << "13:34:56.250";
    QTest::newRow("formatted") << "format" << 2.5 << 0.5 << "2.5 V";
    QTest::newRow("formatted zero") << "format" << 5.55e-17 << 0.1 << "0 V";
}

void TestAxes::describe()
{
    QFETCH(QString, kind);
    QFETCH(double, value);
    QFETCH(double, step);
    QFETCH(QString, text);

    QCOMPARE(makeAxis(kind)->describe(value, step), text);
}

void TestAxes::tickValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<QVector<double>>("values");

    QTest::newRow("public scale in eighths")
        << "percent" << 8 << 0.0 << 10.0
        << QVector<double>{0, 1.25, 2.5, 3.75, 5, 6.25, 7.5, 8.75, 10};
    QTest::newRow("occupational scale in eighths")
        << "percent" << 8 << 0.0 << 2.0 << QVector<double>{0, .25, .5, .75, 1, 1.25, 1.5, 1.75, 2};
    // The tick count is a target: 0.94 / 5 = 0.188 becomes a step of 0.2, and the multiples 0 and
    // 1 fall outside the range, leaving four ticks.
    QTest::newRow("round numbers inside the data")
        << "format" << 5 << 0.03 << 0.97 << QVector<double>{.2, .4, .6, .8};
    // 8.5 minutes over 5 ticks is 1.7 minutes, widened to 2; ticks sit on even minutes, not at
    // offsets from the 12:00:30 start.
    QTest::newRow("even minutes") << "date" << 5 << utc("2024-01-15T12:00:30Z")
                                  << utc("2024-01-15T12:09:00Z")
                                  << QVector<double>{
                                         utc("2024-01-15T12:02:00Z"), utc("2024-01-15T12:04:00Z"),
                                         utc("2024-01-15T12:06:00Z"), utc("2024-01-15T12:08:00Z")};
    // Daily ticks fall on local midnight, 23:00 UTC in a Berlin winter.
    QTest::newRow("local midnights")
        << "date" << 3 << utc("2024-01-15T06:00:00Z") << utc("2024-01-18T06:00:00Z")
        << QVector<double>{utc("2024-01-15T23:00:00Z"), utc("2024-01-16T23:00:00Z"),
                           utc("2024-01-17T23:00:00Z")};
    QTest::newRow("empty range") << "format" << 5 << 1.0 << 1.0 << QVector<double>{};
}

void TestAxes::tickValues()
{
    QFETCH(QString, kind);
    QFETCH(int, ticks);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(QVector<double>, values);

    auto axis = makeAxis(kind);
    axis->setTicks(ticks);
    const QVector<double> actual = axis->tickValues(lo, hi);
    // A size mismatch ends the function here, which keeps the indexing below within both vectors.
    QCOMPARE(actual.size(), values.size());
    // qFuzzyCompare is relative and useless against 0, so 1 is added to both sides. For dates near
    // 1.7e12 it tolerates under 2 ms.
    for (int i = 0; i < values.size(); ++i)
        QVERIFY2(qFuzzyCompare(1 + actual[i], 1 + values[i]),
                 qPrintable(QStringLiteral("tick %1 at %2, expected %3")
                                .arg(i)
                                .arg(actual[i], 0, 'g', 15)
                                .arg(values[i], 0, 'g', 15)));
}

// A percent axis without fit ignores the data's extremes, while a date axis passes them through
// unchanged.
void TestAxes::percentRangeIsFixed()
{
    PercentAxis axis;
    axis.setMaximum(10);
    QCOMPARE(axis.min(-3), 0.0);
    QCOMPARE(axis.max(42), 10.0);
    DateAxis dates;
    QCOMPARE(dates.min(1.7e12), 1.7e12);
    QCOMPARE(dates.max(1.8e12), 1.8e12);
}

void TestAxes::percentFitFollowsTheData_data()
{
    QTest::addColumn<bool>("fit");
    QTest::addColumn<double>("dataMax");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("firstLabel"); // the tick above 0

    // The field pane's axis: 0..200 % fixed, 8 intervals.
    QTest::newRow("fixed ignores the data") << false << 0.06 << 2.0 << 0.25 << "25 %";
    QTest::newRow("background of 6 %") << true << 0.06 << 0.07 << 0.01 << "1 %";
    // The top is a whole number of steps above the peak: 7 x 0.005 = 0.035.
    QTest::newRow("background of 3 %") << true << 0.03 << 0.035 << 0.005 << "0.5 %";
    QTest::newRow("80 %: the limit in range") << true << 0.8 << 1.0 << 0.2 << "20 %";
    QTest::newRow("150 %") << true << 1.5 << 2.0 << 0.5 << "50 %";
    QTest::newRow("above the fixed top") << true << 4.2 << 5.0 << 1.0 << "100 %";
    // 0.6 is itself a multiple of the step, so the top moves one step further to stay strictly
    // above the data.
    QTest::newRow("a round peak keeps headroom") << true << 0.6 << 0.7 << 0.1 << "10 %";
    // The top equals the fixed one, yet the step is 0.5 instead of 0.25: fitting also changes how
    // ticks are spaced.
    QTest::newRow("nothing above 0 keeps the fixed top") << true << 0.0 << 2.0 << 0.5 << "50 %";
}

void TestAxes::percentFitFollowsTheData()
{
    QFETCH(bool, fit);
    QFETCH(double, dataMax);
    QFETCH(double, top);
    QFETCH(double, step);
    QFETCH(QString, firstLabel);

    PercentAxis axis;
    axis.setTicks(8);
    axis.setMaximum(2);
    // Created after the setters above, so the spy counts just what setFit emits. Setting false on
    // a new axis must emit nothing, as fit is off by default.
    QSignalSpy changed(&axis, &AxisBase::changed);
    axis.setFit(fit);
    QCOMPARE(changed.count(), fit ? 1 : 0);
    const double hi = axis.max(dataMax);
    QVERIFY2(qFuzzyCompare(hi, top), qPrintable(QString::number(hi, 'g', 15)));
    // Room above the data, and round ticks from 0 to the top.
    QVERIFY(hi > dataMax);
    // The step is asked for the range up to hi, not dataMax, since that is the range the axis
    // shows.
    QVERIFY(qFuzzyCompare(axis.step(0, hi), step));
    const QVector<double> ticks = axis.tickValues(0, hi);
    // Eight intervals give at most nine ticks, as in the fixed row (2 / 0.25). The lower bound
    // also makes last() and at(1) below valid.
    QVERIFY(ticks.size() >= 4 && ticks.size() <= 9);
    QVERIFY(qFuzzyCompare(1 + ticks.last(), 1 + hi));
    QCOMPARE(axis.describe(ticks.at(1), axis.step(0, hi)), firstLabel);
}

QTEST_MAIN(TestAxes)
#include "tst_axes.moc"

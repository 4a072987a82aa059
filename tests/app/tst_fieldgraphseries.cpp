// SPDX-License-Identifier: GPL-3.0-or-later
// The field series turn a recording into a staircase of one quantity against time and follow
// the recording as it grows, is replaced or goes away.

#include "FieldEntryFixture.h"
#include "FieldSeriesOf.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test hands a recording fixture to a series and checks the vertices it derives, from plain
// construction through growth, repeated setting, replacement, clearing and destruction on either
// side. The table-driven test picks its series by a short kind string, while the others drive one
// concrete series. Signal spies count rebuilds and entry changes, so a duplicated delivery fails a
// test just as a missing one does. The metatype declaration lets a whole list of readings travel
// as one column of the data table.
Q_DECLARE_METATYPE(FieldEntryFixture::Fields)

namespace {

// The times of the readings, in milliseconds since the epoch.
QList<double> readingTimes(const FieldDataEntry& entry)
{
    QList<double> times;
    for (FieldReading* reading : entry.fieldReadings())
        times.append(double(reading->dateTime().toMSecsSinceEpoch()));
    return times;
}

} // namespace

class FieldGraphSeriesTest : public QObject
{
    Q_OBJECT

private slots:
    void staircase_data();
    void staircase();
    void followsTheGrowingRecording();
    void settingTheSameEntryAgainRebuilds();
    void nullEmptiesAndTheOldEntryIsIgnored();
    void aFormerEntryDoesNotDisturbTheCurrentOne();
    void entryDestroyedWhileHeld();
    void seriesDestroyedBeforeItsEntry();
};

void FieldGraphSeriesTest::staircase_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FieldEntryFixture::Fields>("fields");
    // The y of each vertex pair: (previous value, own value) at each reading from the second on.
    QTest::addColumn<QList<double>>("values");

    // Each reading is an {E, H} pair in percent, and "X" takes the larger of the two as a
    // fraction: 35, 60 and 40 here. Each reading from the second on adds the value before it and
    // its own, so the vertices run 0.35, 0.60, then 0.60, 0.40.
    QTest::newRow("exposure, three readings")
        << "X" << FieldEntryFixture::Fields{{20, 35}, {60, 10}, {40, 40}}
        << QList<double>{0.35, 0.60, 0.60, 0.40};
    // Values above 100 % are not clamped: 150 becomes 1.5.
    QTest::newRow("E-field crosses the limit")
        << "E" << FieldEntryFixture::Fields{{50, 5}, {150, 5}} << QList<double>{0.5, 1.5};
    QTest::newRow("H-field") << "H" << FieldEntryFixture::Fields{{20, 35}, {60, 10}, {40, 40}}
                             << QList<double>{0.35, 0.10, 0.10, 0.40};
    QTest::newRow("E-field ignores H")
        << "E" << FieldEntryFixture::Fields{{20, 35}, {60, 10}, {40, 40}}
        << QList<double>{0.20, 0.60, 0.60, 0.40};
    QTest::newRow("exposure of equal fields")
        << "X" << FieldEntryFixture::Fields{{30, 30}, {10, 12}} << QList<double>{0.30, 0.12};
    // A single reading has no predecessor to step from, so it yields no vertex pair.
    QTest::newRow("one reading draws nothing")
        << "X" << FieldEntryFixture::Fields{{80, 90}} << QList<double>{};
    QTest::newRow("no readings") << "X" << FieldEntryFixture::Fields{} << QList<double>{};
}

void FieldGraphSeriesTest::staircase()
{
    QFETCH(QString, kind);
    QFETCH(FieldEntryFixture::Fields, fields);
    QFETCH(QList<double>, values);

    FieldEntryFixture entry(fields);
    QCOMPARE(entry.fieldReadings().size(), fields.size());
    const std::unique_ptr<FieldGraphSeries> series = makeSeries(kind);
    series->setFieldEntry(&entry);

    const QVector<QPointF> vertices = series->vertices();
    // This comparison ends the test on a mismatch, so the loop below can index the expected values
    // by vertex number. With n readings there are 2(n-1) vertices, and the last one looks up time
    // n-1, the last in the list.
    QCOMPARE(vertices.size(), values.size());
    const QList<double> times = readingTimes(entry);
    for (int i = 0; i < vertices.size(); ++i) {
        // Vertices 2k and 2k+1 stand at the time of reading k+1.
        QCOMPARE(vertices[i].x(), times[i / 2 + 1]);
        // The small absolute tolerance absorbs the rounding of percentages turned into binary
        // fractions.
        QVERIFY2(qAbs(vertices[i].y() - values[i]) < 1e-12,
                 qPrintable(QString("vertex %1: y %2, expected %3")
                                .arg(i)
                                .arg(vertices[i].y())
                                .arg(values[i])));
    }
}

void FieldGraphSeriesTest::followsTheGrowingRecording()
{
    FieldEntryFixture entry;
    entry.grow(3);
    ExposureGraphSeries series;
    series.setFieldEntry(&entry);
    // Three readings make two steps of two vertices each.
    QCOMPARE(series.vertices().size(), 4);

    QSignalSpy rebuilt(&series, &GraphSeries::verticesChanged);
    entry.grow(5);
    // The five new readings arrive as one batch and cost one rebuild, not five.
    QCOMPARE(rebuilt.count(), 1);
    const QList<FieldReading*> readings = entry.fieldReadings();
    QCOMPARE(readings.size(), 8);
    // Eight readings now make 2 * (8 - 1) = 14 vertices, the earlier ones included.
    QCOMPARE(series.vertices().size(), 14);
    // The staircase ends on the newest reading's own value. MaxField() is in percent, the vertices
    // are fractions.
    QCOMPARE(series.vertices().last(),
             QPointF(double(readings.last()->dateTime().toMSecsSinceEpoch()),
                     readings.last()->MaxField() / 100.0));
}

void FieldGraphSeriesTest::settingTheSameEntryAgainRebuilds()
{
    FieldEntryFixture entry({{20, 35}, {60, 10}});
    EFieldGraphSeries series;
    QSignalSpy entryChanged(&series, &FieldGraphSeries::fieldEntryChanged);
    QSignalSpy rebuilt(&series, &GraphSeries::verticesChanged);

    series.setFieldEntry(&entry);
    series.setFieldEntry(&entry);
    // The second call passes the same pointer and still announces a change and rebuilds; there is
    // no shortcut for an unchanged entry.
    QCOMPARE(entryChanged.count(), 2);
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(series.fieldEntry(), &entry);

    // Connected once, however often it was set: one delivery, one rebuild.
    rebuilt.clear();
    entry.grow(1);
    QCOMPARE(rebuilt.count(), 1);
}

void FieldGraphSeriesTest::nullEmptiesAndTheOldEntryIsIgnored()
{
    FieldEntryFixture entry({{20, 35}, {60, 10}, {40, 40}});
    ExposureGraphSeries series;
    series.setFieldEntry(&entry);
    QCOMPARE(series.vertices().size(), 4);

    QSignalSpy entryChanged(&series, &FieldGraphSeries::fieldEntryChanged);
    series.setFieldEntry(nullptr);
    QCOMPARE(entryChanged.count(), 1);
    QCOMPARE(series.fieldEntry(), nullptr);
    QVERIFY(series.vertices().isEmpty());

    // The former entry is still alive and growing, so a connection left behind would fill the
    // vertices again.
    entry.grow(2);
    QVERIFY(series.vertices().isEmpty());
}

void FieldGraphSeriesTest::aFormerEntryDoesNotDisturbTheCurrentOne()
{
    FieldEntryFixture first({{20, 35}, {60, 10}, {40, 40}});
    FieldEntryFixture second({{50, 5}, {150, 5}});
    EFieldGraphSeries series;
    series.setFieldEntry(&first);
    series.setFieldEntry(&second);

    first.grow(4);
    QCOMPARE(series.fieldEntry(), &second);
    // The first entry now holds seven readings, which would give 12 vertices; the two readings of
    // the second give 2.
    QCOMPARE(series.vertices().size(), 2);
    QCOMPARE(series.vertices()[1].y(), 1.5);
}

void FieldGraphSeriesTest::entryDestroyedWhileHeld()
{
    // Held by pointer so that the entry can be destroyed in the middle of the test while the
    // series lives on.
    auto entry = std::make_unique<FieldEntryFixture>(
        FieldEntryFixture::Fields{{20, 35}, {60, 10}, {40, 40}});
    HFieldGraphSeries series;
    series.setFieldEntry(entry.get());
    QCOMPARE(series.vertices().size(), 4);

    QSignalSpy entryChanged(&series, &FieldGraphSeries::fieldEntryChanged);
    entry.reset();
    // Destroying the entry has the same visible result as setting null: one change signal, a null
    // entry and no vertices, with no dangling pointer left to read.
    QCOMPARE(entryChanged.count(), 1);
    QCOMPARE(series.fieldEntry(), nullptr);
    QVERIFY(series.vertices().isEmpty());

    // The series stays usable.
    FieldEntryFixture next({{10, 20}, {30, 40}});
    // This entry is declared after the series and so is destroyed before it, which repeats the
    // loss of a held entry when the test ends.
    series.setFieldEntry(&next);
    QCOMPARE(series.vertices().size(), 2);
}

void FieldGraphSeriesTest::seriesDestroyedBeforeItsEntry()
{
    FieldEntryFixture entry({{20, 35}, {60, 10}});
    // The QPointer does not own the series; it only turns null when the object is destroyed, which
    // the check after the delete relies on.
    QPointer<FieldGraphSeries> series = new ExposureGraphSeries;
    series->setFieldEntry(&entry);
    delete series.data();
    QVERIFY(series.isNull());
    // Nothing may reach the deleted series.
    entry.grow(2);
    QCOMPARE(entry.fieldReadings().size(), 4);
}

QTEST_GUILESS_MAIN(FieldGraphSeriesTest)
#include "tst_fieldgraphseries.moc"

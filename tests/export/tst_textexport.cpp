// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard texts: CommaSeparatedExporter and TabSeparatedExporter on their worker threads,
// the line layout, backfill, labels, names, the order of answers, shutdown, and the copy of the
// readings that a request takes.

#include "EntryFixture.h"
#include "ReferenceExport.h"

#include "BackfillFieldReading.h"
#include "BulkFileExporter.h"
#include "CommaSeparatedExporter.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "TabSeparatedExporter.h"

#include <QtTest>

#include <memory>
#include <time.h>

using namespace EntryFixture;

namespace {

constexpr int Bound = 10000; // ms, for any answer of the worker

const QDateTime March17 = QDateTime(QDate(2015, 3, 17), QTime(14, 25, 1), Qt::LocalTime);

std::unique_ptr<FieldDataExporter> exporterFor(const QString& separator)
{
    if (separator == QLatin1String(","))
        return std::make_unique<CommaSeparatedExporter>();
    return std::make_unique<TabSeparatedExporter>();
}

// The answers of an exporter, received on the test's thread. dataReady comes from the worker
// thread: a QSignalSpy would record it there, racing with the test reading it (and QSignalSpy::wait
// misses an answer that comes before the wait begins).
class Answers : public QObject
{
public:
    explicit Answers(FieldDataExporter* exporter)
    {
        connect(exporter, &FieldDataExporter::dataReady, this,
                [this](const QString& name, const QByteArray& data) {
                    list.append({name, data});
                });
    }
    bool waitFor(int count)
    {
        return QTest::qWaitFor([&] { return list.size() >= count; }, Bound);
    }

    QList<QPair<QString, QByteArray>> list;
};

// The one answer to a request: (name, text); a null text when none came in time.
QPair<QString, QByteArray> answerOf(FieldDataExporter* exporter, FieldDataEntry* entry,
                                    bool backfill)
{
    Answers answers(exporter);
    QMetaObject::invokeMethod(exporter, "format", Qt::DirectConnection,
                              Q_ARG(FieldDataEntry*, entry), Q_ARG(bool, backfill));
    if (!answers.waitFor(1) || answers.list.size() != 1)
        return {};
    return answers.list.first();
}

// The comma exporter's reading line, reachable for a test.
class CommaLines : public CommaSeparatedExporter
{
public:
    using CommaSeparatedExporter::writeFieldReading;
};

} // namespace

class TextExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void text_data();
    void text();
    void backfillLinesStepAtTheReadingsTime();
    void spanOfTheRecording_data();
    void spanOfTheRecording();
    void readingLine_data();
    void readingLine();
    void names();
    void answersInRequestOrder();
    void nothingAfterShutdown();
    void formatsTheReadingsAsTheyWereAtTheRequest();
    void backfillReading();
};

void TextExportTest::initTestCase()
{
    // Windows' C runtime reads TZ in a format of its own, which knows no such names: there the
    // zone is the system's (under Wine, the Linux zone the suite runs in).
#ifndef Q_OS_WIN
    qputenv("TZ", "Europe/Berlin");
    tzset();
#endif
}

void TextExportTest::text_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<QVector<Reading>>("readings");
    QTest::addColumn<bool>("backfill");
    QTest::addColumn<int>("lines");

    const QVector<Reading> three{{5, 100, 0}, {1, 30, 40}, {2, 0, 0}};
    for (const QString& sep : {QStringLiteral(","), QStringLiteral("\t")}) {
        const QByteArray kind = sep == QLatin1String(",") ? "csv " : "tsv ";
        QTest::newRow(kind + "three readings with backfill")
            << sep << March17 << false << three << true << 7;
        QTest::newRow(kind + "three readings without backfill")
            << sep << March17 << false << three << false << 4;
        QTest::newRow(kind + "public recording") << sep << March17 << true << three << true << 7;
        QTest::newRow(kind + "no readings, occupational")
            << sep << March17 << false << QVector<Reading>() << true << 1;
        QTest::newRow(kind + "no readings, public")
            << sep << March17 << true << QVector<Reading>() << true << 1;
        // Six-minute averages, every code, a day boundary.
        QTest::newRow(kind + "a day of readings")
            << sep << QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC) << false
            << readings(2000, 60) << true << 4001;
        // Berlin moves from 02:00 to 03:00 at 01:00 UTC, and back from 03:00 at 01:00 UTC.
        QTest::newRow(kind + "across the spring change")
            << sep << QDateTime(QDate(2026, 3, 29), QTime(0, 50), Qt::UTC) << true
            << readings(120, 20) << true << 241;
        QTest::newRow(kind + "across the autumn change")
            << sep << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC) << false
            << readings(250, 30) << false << 251;
    }
}

void TextExportTest::text()
{
    QFETCH(QString, separator);
    QFETCH(QDateTime, start);
    QFETCH(bool, isPublic);
    QFETCH(QVector<Reading>, readings);
    QFETCH(bool, backfill);
    QFETCH(int, lines);

    auto entry = fieldEntry(start, isPublic, readings);
    QVERIFY(entry);
    QCOMPARE(entry->fieldReadings().size(), readings.size());
    auto exporter = exporterFor(separator);
    const QByteArray text = answerOf(exporter.get(), entry.get(), backfill).second;

    QCOMPARE(text.count('\n'), lines);
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    // Without readings the recording's own limit labels the header.
    QCOMPARE(text, ReferenceExport::text(ReferenceExport::rowsOf(entry->fieldReadings()), separator,
                                         isPublic, backfill));
}

void TextExportTest::backfillLinesStepAtTheReadingsTime()
{
    // An occupational reading 5 s after 14:25:01: E code 100 is 20 %, H code 0 is 200 %.
    auto entry = fieldEntry(March17, false, {{5, 100, 0}, {2, 100, 100}});
    QVERIFY(entry);
    CommaSeparatedExporter csv;
    const QList<QByteArray> lines = answerOf(&csv, entry.get(), true).second.split('\n');
    QCOMPARE(lines.value(0),
             QByteArray("# Timestamp,Exposure [Occ %],EField [Occ %],HField [Occ %],Alarm State,"
                        "6min Avg"));
    QCOMPARE(lines.value(1), QByteArray("2015/03/17 14:25:06,0,0,0,0,0"));
    QCOMPARE(lines.value(2), QByteArray("2015/03/17 14:25:06,200,20,200,3,0"));
    QCOMPARE(lines.value(3), QByteArray("2015/03/17 14:25:08,200,20,200,3,0"));
    QCOMPARE(lines.value(4), QByteArray("2015/03/17 14:25:08,20,20,20,0,0"));
    QCOMPARE(lines.value(5), QByteArray());
    QCOMPARE(lines.size(), 6);

    // format(entry) is format(entry, false).
    Answers answers(&csv);
    csv.format(entry.get());
    QVERIFY(answers.waitFor(1));
    QCOMPARE(answers.list.at(0).second.count('\n'), 3);
}

void TextExportTest::spanOfTheRecording_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<QByteArray>>("lines"); // after the header

    // Readings at 14:25:06 (20 %, 200 %), :08 (20 %, 20 %) and :11 (6.3 %, 20 %).
    QTest::newRow("the middle one: back-filled from the one before")
        << 1 << 1
        << QList<QByteArray>{"2015/03/17 14:25:08,200,20,200,3,0",
                             "2015/03/17 14:25:08,20,20,20,0,0"};
    QTest::newRow("from the first: back-filled from zeros, as the whole")
        << 0 << 1
        << QList<QByteArray>{"2015/03/17 14:25:06,0,0,0,0,0", "2015/03/17 14:25:06,200,20,200,3,0",
                             "2015/03/17 14:25:08,200,20,200,3,0",
                             "2015/03/17 14:25:08,20,20,20,0,0"};
    QTest::newRow("the last two") << 1 << 2
                                  << QList<QByteArray>{"2015/03/17 14:25:08,200,20,200,3,0",
                                                       "2015/03/17 14:25:08,20,20,20,0,0",
                                                       "2015/03/17 14:25:11,20,20,20,0,0",
                                                       "2015/03/17 14:25:11,20,6.32456,20,0,0"};
    QTest::newRow("past the end: what there is")
        << 2 << 9
        << QList<QByteArray>{"2015/03/17 14:25:11,20,20,20,0,0",
                             "2015/03/17 14:25:11,20,6.32456,20,0,0"};
}

// A span marked on the chart is copied as the whole recording is, line for line.
void TextExportTest::spanOfTheRecording()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<QByteArray>, lines);
    auto entry = fieldEntry(March17, false, {{5, 100, 0}, {2, 100, 100}, {3, 150, 100}});
    QVERIFY(entry);
    CommaSeparatedExporter csv;
    Answers answers(&csv);
    csv.formatSpan(entry.get(), true, first, last);
    QVERIFY(answers.waitFor(1));
    QList<QByteArray> text = answers.list.at(0).second.split('\n');
    QCOMPARE(text.takeFirst(),
             QByteArray("# Timestamp,Exposure [Occ %],EField [Occ %],HField [Occ %],Alarm State,"
                        "6min Avg"));
    QCOMPARE(text.takeLast(), QByteArray());
    QCOMPARE(text, lines);
}

void TextExportTest::readingLine_data()
{
    QTest::addColumn<double>("eField");
    QTest::addColumn<double>("hField");
    QTest::addColumn<double>("sixMinAvg");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("equal fields") << 12.5 << 12.5 << 0.0
                                  << QByteArray("2015/03/17 14:25:01,12.5,12.5,12.5,0,0\n");
    QTest::newRow("H larger") << 3.0 << 7.0 << 0.5
                              << QByteArray("2015/03/17 14:25:01,7,3,7,0,0.5\n");
    QTest::newRow("E larger") << 100.0 << 0.5 << 12.34567
                              << QByteArray("2015/03/17 14:25:01,100,100,0.5,2,12.3457\n");
    QTest::newRow("exponent form") << 1234567.0 << 0.00001 << 1234567.0
                                   << QByteArray("2015/03/17 14:25:01,1.23457e+06,1.23457e+06,"
                                                 "1e-05,3,1.23457e+06\n");
    QTest::newRow("zeros") << 0.0 << 0.0 << 0.0 << QByteArray("2015/03/17 14:25:01,0,0,0,0,0\n");
}

void TextExportTest::readingLine()
{
    QFETCH(double, eField);
    QFETCH(double, hField);
    QFETCH(double, sixMinAvg);
    QFETCH(QByteArray, line);

    FieldReading reading(March17, eField, hField, false);
    reading.setAlarmState();
    reading.setSixMinAvg(sixMinAvg);

    // The same line from the clipboard exporter and from the folder export, after what is there.
    CommaLines csv;
    QCOMPARE(csv.writeFieldReading(&reading, "x\n"), "x\n" + line);
    BulkFileExporter bulk;
    QCOMPARE(bulk.writeFieldReading(&reading, "x\n", QStringLiteral(",")), "x\n" + line);
    QByteArray tabbed = line;
    tabbed.replace(',', '\t');
    QCOMPARE(bulk.writeFieldReading(&reading, QByteArray(), QStringLiteral("\t")), tabbed);
}

void TextExportTest::names()
{
    auto entry = fieldEntry(March17, false, {});
    CommaSeparatedExporter csv;
    TabSeparatedExporter tsv;
    QCOMPARE(answerOf(&csv, entry.get(), true).first, QStringLiteral("20150317 142501.csv"));
    QCOMPARE(answerOf(&tsv, entry.get(), true).first, QStringLiteral("20150317 142501.tsv"));
}

void TextExportTest::answersInRequestOrder()
{
    // The longest first: an exporter that answered whichever was done first would reorder.
    std::vector<std::unique_ptr<FieldDataEntry>> entries;
    QStringList expected;
    for (int i = 0; i < 6; ++i) {
        const QDateTime start = March17.addSecs(i * 3600);
        entries.push_back(fieldEntry(start, false, readings(i == 0 ? 50000 : 10 * i)));
        QVERIFY(entries.back());
        expected << start.toString(QStringLiteral("yyyyMMdd HHmmss")) + QStringLiteral(".tsv");
    }
    TabSeparatedExporter tsv;
    Answers answers(&tsv);
    for (const auto& entry : entries)
        tsv.format(entry.get(), true);
    QVERIFY(answers.waitFor(6));
    QStringList names;
    for (const auto& answer : answers.list)
        names << answer.first;
    QCOMPARE(names, expected);
    QCOMPARE(answers.list.at(0).second.count('\n'), 100001);
}

void TextExportTest::nothingAfterShutdown()
{
    auto entry = fieldEntry(March17, false, readings(3));
    CommaSeparatedExporter csv;
    QVERIFY(csv.isRunning());
    Answers answers(&csv);
    csv.format(entry.get(), true);
    QVERIFY(answers.waitFor(1));

    csv.shutdown();
    csv.format(entry.get(), true);
    csv.format(entry.get(), false);
    // The worker ends on its own (no destructor involved) and answers nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(csv.isFinished(), Bound);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(answers.list.size(), 1);
}

void TextExportTest::formatsTheReadingsAsTheyWereAtTheRequest()
{
    auto entry = fieldEntry(March17, false, readings(20000));
    QVERIFY(entry);
    const QByteArray expected = ReferenceExport::text(
        ReferenceExport::rowsOf(entry->fieldReadings()), QStringLiteral(","), false, true);

    CommaSeparatedExporter csv;
    Answers answers(&csv);
    csv.format(entry.get(), true);
    // A live reload replaces readings (deleting the ones it replaces), then the entry goes.
    QVERIFY(deliver(entry.get(), recordingOf(readings(20010))));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    entry.reset();

    QVERIFY(answers.waitFor(1));
    QCOMPARE(answers.list.at(0).second, expected);
}

void TextExportTest::backfillReading()
{
    BackfillFieldReading backfill;
    QCOMPARE(backfill.EField(), 0.0);
    QCOMPARE(backfill.HField(), 0.0);
    QCOMPARE(backfill.AlarmState(), 0);
    QCOMPARE(backfill.SixMinAvg(), 0.0);
    QVERIFY(!backfill.IsFieldReadingPublic());
    QVERIFY(!backfill.dateTime().isValid());

    // 60 % is alarm state 0 against the public limit and 1 against the occupational one: the
    // backfill must carry the state of the reading it copies, not recompute it.
    FieldReading first(March17, 60.0, 10.0, true);
    first.setAlarmState();
    first.setSixMinAvg(4.0);
    QCOMPARE(first.AlarmState(), 0);
    FieldReading second(March17.addSecs(9), 20.0, 90.0, true);
    second.setAlarmState();
    second.setSixMinAvg(7.0);
    QCOMPARE(second.AlarmState(), 1);

    backfill.update(&first);
    QCOMPARE(backfill.forNext(&second), &backfill);
    QCOMPARE(backfill.dateTime(), second.dateTime());
    QCOMPARE(backfill.SixMinAvg(), 7.0);
    QVERIFY(backfill.IsFieldReadingPublic());
    QCOMPARE(backfill.EField(), 60.0);
    QCOMPARE(backfill.HField(), 10.0);
    QCOMPARE(backfill.AlarmState(), 0);

    // Its line carries the values it holds, the public alarm state included.
    BulkFileExporter bulk;
    QCOMPARE(bulk.writeFieldReading(&backfill, QByteArray(), QStringLiteral(",")),
             QByteArray("2015/03/17 14:25:10,60,60,10,0,7\n"));
}

QTEST_GUILESS_MAIN(TextExportTest)
#include "tst_textexport.moc"

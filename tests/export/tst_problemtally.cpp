// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line account of a run's problems, and how a recording is named in it.

#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "ProblemTally.h"

#include <QtTest>

// Checks the text that ProblemTally builds for a run. Each test slot takes its rows from the slot
// of the same name ending in _data, which Qt Test calls first, and the columns are fetched by name
// and type.
class TestProblemTally : public QObject
{
    Q_OBJECT

private slots:
    void summary_data()
    {
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("summary");
        // QString equality treats null and empty alike, so this row asks only for no text.
        QTest::newRow("none") << QStringList() << QString() << QString();
        QTest::newRow("one") << QStringList{"a failed"} << QString() << "a failed";
        // The first problem is quoted and the rest are counted: 3 - 1 = 2.
        QTest::newRow("the first of three") << QStringList{"a failed", "b failed", "c failed"}
                                            << QString() << "a failed (and 2 more)";
        // The noun follows the number unchanged, even for 1.
        QTest::newRow("named") << QStringList{"a failed", "b failed"} << "problems"
                               << "a failed (and 1 more problems)";
    }
    void summary()
    {
        QFETCH(QStringList, problems);
        QFETCH(QString, more);
        QFETCH(QString, summary);
        ProblemTally tally;
        for (const QString& problem : problems)
            tally.add(problem);
        QCOMPARE(tally.count(), problems.size());
        QCOMPARE(tally.summary(more), summary);
    }

    // A recording whose stamp could not be read is named by its address, never by an empty time.
    void describe_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("text");
        const QDateTime start(QDate(2026, 11, 4), QTime(14, 0), Qt::UTC);
        // 14:00 UTC is expected as 15:00, so the text is in a zone one hour ahead of UTC in
        // November.
        QTest::newRow("field") << false << start << "the field recording of 2026-11-04 15:00:00";
        QTest::newRow("audio") << true << start << "the audio recording of 2026-11-04 15:00:00";
        QTest::newRow("no time stamp")
            << false << QDateTime() << "the field recording at 0xf0000008 (no time stamp)";
    }
    void describe()
    {
        QFETCH(bool, audio);
        QFETCH(QDateTime, start);
        QFETCH(QString, text);
        // Fits an unsigned 32-bit long, which is what ulong is on Windows.
        constexpr ulong Address = 0xF0000008;
        FieldDataEntry field(start, Address, false);
        AudioDataEntry voice(start, Address);
        // The cast gives both branches of the conditional a common pointer type.
        QCOMPARE(ProblemTally::describe(audio ? static_cast<DataEntry*>(&voice) : &field), text);
    }
};

QTEST_GUILESS_MAIN(TestProblemTally)
#include "tst_problemtally.moc"

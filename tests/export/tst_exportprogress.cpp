// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of a folder export over the bytes of all its recordings: the estimates the
// catalogue gives, corrected as recordings finish, a percentage that never falls, the time left.

#include "ExportProgress.h"

#include <QtTest>

class ExportProgressTest : public QObject
{
    Q_OBJECT

private slots:
    // Three recordings; the first (the newest of its area) is bounded by the area's end, far
    // beyond its real size. Its real size replaces the estimate once it has been read.
    void countsBytesOfAllRecordings()
    {
        ExportProgress progress;
        progress.start({100000, 3000, 1000}, 0);
        QCOMPARE(progress.percent(), 0);
        QCOMPARE(progress.bytesTotal(), qint64(104000));

        progress.beginRecording(0);
        progress.update(1000, 100000);
        QCOMPARE(progress.bytesDone(), qint64(1000));
        QCOMPARE(progress.percent(), 0);
        progress.finishRecording(2000);
        QCOMPARE(progress.bytesTotal(), qint64(6000));
        QCOMPARE(progress.percent(), 33);

        progress.beginRecording(1);
        progress.update(1500, 3000);
        QCOMPARE(progress.percent(), 58);
        // A read that runs past its estimate raises the total, and the percentage holds.
        progress.update(3000, 3000);
        progress.update(3600, 3600);
        QCOMPARE(progress.bytesTotal(), qint64(6600));
        QCOMPARE(progress.percent(), 84);
        // A report that comes late and smaller changes nothing.
        progress.update(100, 3000);
        QCOMPARE(progress.bytesDone(), qint64(5600));
        progress.finishRecording(3600);

        progress.beginRecording(2);
        progress.update(1000, 1000);
        QCOMPARE(progress.percent(), 99); // not 100 before the last recording is done
        progress.finishRecording(1000);
        QCOMPARE(progress.percent(), 100);
        QCOMPARE(progress.bytesDone(), progress.bytesTotal());
    }

    // A recording that failed counts with what was read of it; the percentage never falls.
    void failedRecordingCountsWhatWasRead()
    {
        ExportProgress progress;
        progress.start({1000, 1000}, 0);
        progress.beginRecording(0);
        progress.update(900, 1000);
        const int before = progress.percent();
        progress.finishRecording(0);
        QCOMPARE(progress.bytesTotal(), qint64(1900));
        QVERIFY(progress.percent() >= before);
    }

    void emptyExportIsComplete()
    {
        ExportProgress progress;
        progress.start({}, 0);
        QCOMPARE(progress.percent(), 100);
        QCOMPARE(progress.remainingMs(5000), qint64(-1));
    }

    // The time left follows the rate so far, once the export has run a second.
    void remainingTime()
    {
        ExportProgress progress;
        progress.start({4000, 4000}, 10000);
        progress.beginRecording(0);
        progress.update(1000, 4000);
        QCOMPARE(progress.remainingMs(10500), qint64(-1));
        QCOMPARE(progress.remainingMs(12000), qint64(14000)); // 7000 bytes at 0.5 bytes/ms
        progress.update(4000, 4000);
        progress.finishRecording(4000);
        progress.beginRecording(1);
        progress.update(4000, 4000);
        QCOMPARE(progress.remainingMs(14000), qint64(0));
    }

    void texts_data()
    {
        QTest::addColumn<bool>("duration");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second rounds up") << true << qint64(200) << "1 s";
        QTest::newRow("seconds") << true << qint64(45000) << "45 s";
        QTest::newRow("minutes") << true << qint64(200000) << "3 min 20 s";
        QTest::newRow("hours") << true << qint64(3900000) << "1 h 05 min";
        QTest::newRow("bytes") << false << qint64(950) << "950 B";
        QTest::newRow("kilobytes") << false << qint64(12800) << "12.5 KB";
        QTest::newRow("megabytes") << false << qint64(3565158) << "3.4 MB";
    }
    void texts()
    {
        QFETCH(bool, duration);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(duration ? ExportProgress::durationText(value) : ExportProgress::bytesText(value),
                 text);
    }
};

QTEST_GUILESS_MAIN(ExportProgressTest)
#include "tst_exportprogress.moc"

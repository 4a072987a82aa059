// SPDX-License-Identifier: GPL-3.0-or-later
// The Diagnostics program when the meter fails under it: it reports the disconnect and ends
// (or, with --keep-open, goes back to waiting), writes no dump file for a dump it did not get,
// and sits out a meter that stops answering. Every run is bounded.

#include "ProgramRun.h"

#include "ImageWriter.h"
#include "MeterImage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

class DiagnosticsFaultsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_imagePath;

    QString meter(const QString& faults) const { return m_imagePath + QLatin1Char(',') + faults; }

private slots:
    void initTestCase()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        MeterImage image;
        ImageWriter writer(&image);
        QString error;
        QVector<ImageWriter::Reading> readings(500);
        for (int i = 0; i < readings.size(); ++i)
            readings[i] = {1 + i % 200, i % 255, (3 * i) % 255};
        QVERIFY(writer.addFieldRecording(QDateTime(QDate(2026, 9, 1), QTime(9, 0), Qt::UTC),
                                         readings, &error));
        m_imagePath = m_dir->filePath(QStringLiteral("meter.bin"));
        QVERIFY2(image.save(m_imagePath, &error), qPrintable(error));
    }

    // The meter goes (unplugged, or its link breaks) in the middle of a dump of the external
    // memory (some 72000 exchanges): the tool says so, shuts down with status 0 and leaves no
    // file behind.
    void meterLostDuringADump_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unplugged") << "unplug-after=2000";
        QTest::newRow("link errors") << "error-after=2000";
    }
    void meterLostDuringADump()
    {
        QFETCH(QString, fault);
        const QString dump = m_dir->filePath(QStringLiteral("dump.bin"));
        DiagnosticsRun run({QStringLiteral("-d"), QStringLiteral("external"), dump}, meter(fault),
                           m_dir->path());
        QVERIFY(run.isStarted());
        QVERIFY2(run.finish(60000), qPrintable(run.transcript()));
        QCOMPARE(run.exitCode(), 0);
        const QStringList lines = run.lines();
        const int disconnected = lines.indexOf(QStringLiteral("[!] Device Disconnected"));
        QVERIFY2(disconnected >= 0, qPrintable(run.transcript()));
        QCOMPARE(lines.mid(disconnected + 1).indexOf(QStringLiteral("[#] Shutting Down")), 0);
        // A meter whose link broke is still on the bus: the worker may have tried it once more
        // before it stopped (and the logger notes each failed write), nothing else.
        int attempts = 0;
        for (const QString& line : lines.mid(disconnected + 2)) {
            attempts += line == QLatin1String("[+] Device Detected") ? 1 : 0;
            QVERIFY2(line.isEmpty() || line == QLatin1String("[+] Device Detected") ||
                         line == QLatin1String("[+] Starting Handshake") ||
                         line.startsWith(QLatin1String("WARN:")),
                     qPrintable(run.transcript()));
        }
        QVERIFY2(attempts <= 1, qPrintable(run.transcript()));
        QVERIFY(!lines.contains(QStringLiteral("[+] Memory Downloaded")));
        QVERIFY(!QFile::exists(dump));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"meter.bin"}));
    }

    // With --keep-open the tool returns to waiting when the meter is unplugged in the middle of
    // its work, and stays there.
    void keepOpenWaitsAgainAfterAnUnplug()
    {
        DiagnosticsRun run({QStringLiteral("-k"), QStringLiteral("-d"), QStringLiteral("external"),
                            m_dir->filePath(QStringLiteral("kept.bin"))},
                           meter(QStringLiteral("unplug-after=2000")), m_dir->path());
        QVERIFY(run.isStarted());
        QVERIFY2(run.readUntil(QStringLiteral("[!] Device Disconnected"), 60000),
                 qPrintable(run.transcript()));
        const int disconnected = run.lines().indexOf(QStringLiteral("[!] Device Disconnected"));
        QVERIFY(run.readLines(disconnected + 2, 10000)); // and the empty line after it
        QCOMPARE(run.lines().at(disconnected + 1), QString());
        // Still running, and quiet: waiting for a meter that does not come back.
        QVERIFY(!run.readLines(run.lines().size() + 1, 1500));
        QVERIFY(run.isStarted()); // still running
        QVERIFY(!run.lines().contains(QStringLiteral("[#] Shutting Down")));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("kept.bin"))));
    }

    // The meter stops answering in the middle of a dump: the read times out (five one-second
    // intervals) without a line of its own, the session stays up, no file is written, and the
    // tool keeps running.
    void stalledMeterGetsNoAnswerAndNoCrash()
    {
        const QString dump = m_dir->filePath(QStringLiteral("stalled.bin"));
        DiagnosticsRun run({QStringLiteral("-d"), QStringLiteral("external"), dump},
                           meter(QStringLiteral("stall-after=2000")), m_dir->path());
        QVERIFY(run.isStarted());
        QVERIFY2(run.readUntil(
                     QStringLiteral("[#] Dumping Memory from Device (address: 0xf0000000)"), 30000),
                 qPrintable(run.transcript()));
        const int before = run.lines().size();
        QVERIFY(!run.readLines(before + 1, 9000)); // nothing more, in time for the time-out
        QVERIFY2(run.isStarted(), qPrintable(run.transcript())); // still running
        QVERIFY(!QFile::exists(dump));
    }
};

QTEST_GUILESS_MAIN(DiagnosticsFaultsTest)
#include "tst_diagnosticsfaults.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Two meters on one emulated bus (korvane-image serve-hidraw IMAGE --also IMAGE): the console
// programs list them, read the one --meter names and nothing else, refuse to guess without
// --meter, and never talk to a meter that another program has open.

#include "FaultFixture.h"
#include "FolderFiles.h"
#include "ProgramRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace faults;

namespace {

const QString First = QStringLiteral("1111111");
const QString Second = QStringLiteral("2222222");

} // namespace

class tst_SeveralMeters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_firstImage;  // sampleImage(): four field recordings and a voice note
    QString m_secondImage; // one field recording

    // The meters as served: each image with its barcode, on /dev/hidraw0 and /dev/hidraw1.
    QStringList servedMeters() const
    {
        return {QStringLiteral("serve-hidraw"), m_firstImage, QStringLiteral("barcode=") + First,
                QStringLiteral("--also"), m_secondImage + QStringLiteral(",barcode=") + Second};
    }

    // Runs program with arguments while both meters are on the bus.
    ProgramResult runServed(const QString& program, const QStringList& arguments,
                            int timeoutMs = 120000) const
    {
        return runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                          servedMeters() + QStringList{QStringLiteral("--"), program} + arguments,
                          withoutSimulator(), timeoutMs);
    }

    // What korvane-cli prints for an image over the in-process virtual meter.
    QString listedInProcess(const QString& image) const
    {
        QProcessEnvironment environment = withoutSimulator();
        environment.insert(QStringLiteral("KORVANE_SIMULATOR"), image);
        const ProgramResult run =
            runProgram(QStringLiteral(KORVANE_CLI_PROGRAM), {QStringLiteral("list")}, environment);
        return run.exitCode == 0 ? run.outText() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QString error;
        m_firstImage = m_dir.filePath(QStringLiteral("first.bin"));
        QVERIFY2(sampleImage().save(m_firstImage, &error), qPrintable(error));
        MeterImage second;
        ImageWriter writer(&second);
        QVERIFY2(writer.addFieldRecording(utc(14, 10), readings(7, 9), &error), qPrintable(error));
        m_secondImage = m_dir.filePath(QStringLiteral("second.bin"));
        QVERIFY2(second.save(m_secondImage, &error), qPrintable(error));
    }

    // Each meter is asked who it is: barcode, node and USB serial number, in the bus's order.
    void cliListsTheMeters()
    {
        const ProgramResult text =
            runServed(QStringLiteral(KORVANE_CLI_PROGRAM), {QStringLiteral("meters")});
        QVERIFY2(text.exitCode == 0, qPrintable(text.errText()));
        QCOMPARE(text.outLines(),
                 QStringList({First + QStringLiteral("  /dev/hidraw0  KV0000001"),
                              Second + QStringLiteral("  /dev/hidraw1  KV0000002")}));

        const ProgramResult json = runServed(QStringLiteral(KORVANE_CLI_PROGRAM),
                                             {QStringLiteral("meters"), QStringLiteral("--json")});
        QVERIFY2(json.exitCode == 0, qPrintable(json.errText()));
        const QJsonArray meters = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(meters.size(), 2);
        const QStringList barcodes{First, Second};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject meter = meters.at(i).toObject();
            QCOMPARE(meter.value(QStringLiteral("barcode")).toString(), barcodes.at(i));
            QCOMPARE(meter.value(QStringLiteral("path")).toString(),
                     QStringLiteral("/dev/hidraw%1").arg(i));
            QCOMPARE(meter.value(QStringLiteral("serial_number")).toString(),
                     QStringLiteral("KV000000%1").arg(i + 1));
            QCOMPARE(meter.value(QStringLiteral("in_use")).toBool(), false);
            // The identity record as the meter holds it: the barcode, little-endian, first.
            const uint barcode = barcodes.at(i).toUInt();
            QVERIFY(meter.value(QStringLiteral("identity"))
                        .toString()
                        .startsWith(QStringLiteral("%1%2%3")
                                        .arg(barcode & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg((barcode >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                        .arg(barcode >> 16, 2, 16, QLatin1Char('0'))));
        }
    }

    // A meter that may not be opened cannot say who it is: it is listed with the reason, and
    // --meter does not wait for it in vain.
    void cliSaysWhyAMeterCannotBeAsked()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        const QStringList asNobody{
            QStringLiteral("--root-only"),      QStringLiteral("--"),
            QStringLiteral("setpriv"),          QStringLiteral("--reuid=65534"),
            QStringLiteral("--regid=65534"),    QStringLiteral("--clear-groups"),
            QStringLiteral(KORVANE_CLI_PROGRAM)};
        const QString problem = QStringLiteral("A meter is attached, but Korvane may not open it: "
                                               "install the udev rule %1 (see korvane(1)).")
                                    .arg(QStringLiteral(KORVANE_UDEV_RULE_BUILT));
        const ProgramResult listed = runProgram(
            QStringLiteral(KORVANE_IMAGE_PROGRAM),
            servedMeters() + asNobody + QStringList{QStringLiteral("meters")}, withoutSimulator());
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.errText()));
        QCOMPARE(listed.outLines(),
                 QStringList({QStringLiteral("unknown  /dev/hidraw0  KV0000001  ") + problem,
                              QStringLiteral("unknown  /dev/hidraw1  KV0000002  ") + problem}));

        const ProgramResult read =
            runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                       servedMeters() + asNobody +
                           QStringList{QStringLiteral("list"), QStringLiteral("--meter"), Second},
                       withoutSimulator());
        QCOMPARE(read.exitCode, 4);
        QVERIFY2(read.errLines().contains(QStringLiteral("korvane-cli: ") + problem),
                 qPrintable(read.errText()));
    }

    // --meter reads that meter's recordings; the other image's are told apart by their list.
    void cliReadsTheChosenMeter_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<bool>("first");
        QTest::newRow("first") << First << true;
        QTest::newRow("second") << Second << false;
        QTest::newRow("second, as typed with zeros") << QStringLiteral("02222222") << false;
    }
    void cliReadsTheChosenMeter()
    {
        QFETCH(QString, barcode);
        QFETCH(bool, first);
        const QString expected = listedInProcess(first ? m_firstImage : m_secondImage);
        QVERIFY(!expected.isEmpty());
        QVERIFY(expected != listedInProcess(first ? m_secondImage : m_firstImage));
        const ProgramResult run =
            runServed(QStringLiteral(KORVANE_CLI_PROGRAM),
                      {QStringLiteral("list"), QStringLiteral("--meter"), barcode});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errText()));
        QCOMPARE(run.outText(), expected);
    }

    // Without --meter nothing is read from either: the meters are listed, status 7. A meter
    // asked for that is not attached is waited for, then the attached ones are named, status 3.
    void cliDoesNotGuess_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no --meter") << QStringList{QStringLiteral("list")} << 7
                                    << QStringLiteral("korvane-cli: several meters are attached; "
                                                      "choose one with --meter BARCODE:");
        QTest::newRow("not attached")
            << QStringList{QStringLiteral("save"),      m_dir.filePath(QStringLiteral("none")),
                           QStringLiteral("--meter"),   QStringLiteral("3333333"),
                           QStringLiteral("--timeout"), QStringLiteral("3")}
            << 3
            << QStringLiteral("korvane-cli: meter 3333333 did not answer within 3 s; attached:");
    }
    void cliDoesNotGuess()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const ProgramResult run = runServed(QStringLiteral(KORVANE_CLI_PROGRAM), arguments);
        QCOMPARE(run.exitCode, status);
        // The program's own lines, without the bus's news of plugging in and out.
        const QStringList errors =
            run.errLines().filter(QRegularExpression(QStringLiteral("^(?!korvane\\.simulator:)")));
        QCOMPARE(errors, QStringList({message, QStringLiteral("  1111111 (/dev/hidraw0)"),
                                      QStringLiteral("  2222222 (/dev/hidraw1)")}));
        QCOMPARE(run.outText(), QString());
        // save makes its folder before it waits, and writes nothing into it.
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("none"))).isEmpty());
    }

    // Diagnostics acts on the meter --meter names; without it, on none (status 3).
    void diagnosticsUsesTheChosenMeter_data()
    {
        QTest::addColumn<QString>("barcode");
        QTest::newRow("first") << First;
        QTest::newRow("second") << Second;
    }
    void diagnosticsUsesTheChosenMeter()
    {
        QFETCH(QString, barcode);
        const ProgramResult run = runServed(
            QStringLiteral(DIAGNOSTICS_PROGRAM),
            {QStringLiteral("--meter"), barcode, QStringLiteral("-b"), QStringLiteral("--exit")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.outText() + run.errText()));
        QVERIFY2(run.outLines().contains(QStringLiteral("Barcode: v") + barcode),
                 qPrintable(run.outText()));
        QVERIFY2(run.outText().contains(QLatin1String("[+] Battery Voltage")),
                 qPrintable(run.outText()));
        QCOMPARE(run.outText().count(QLatin1String("[+] Device Connected")), 1);
    }
    void diagnosticsDoesNotGuess()
    {
        const ProgramResult run =
            runServed(QStringLiteral(DIAGNOSTICS_PROGRAM), {QStringLiteral("-b")});
        QCOMPARE(run.exitCode, 3);
        const QStringList lines = run.outLines();
        const int at = lines.indexOf(
            QStringLiteral("[x] Several meters are attached; choose one with --meter BARCODE:"));
        QVERIFY2(at >= 0, qPrintable(run.outText()));
        QCOMPARE(lines.mid(at + 1, 2), QStringList({QStringLiteral("  1111111 (/dev/hidraw0)"),
                                                    QStringLiteral("  2222222 (/dev/hidraw1)")}));
        QVERIFY(!run.outText().contains(QLatin1String("Device Connected")));
        QVERIFY(!run.outText().contains(QLatin1String("Battery")));
    }

    // While Diagnostics holds the first meter, korvane-cli cannot ask it who it is: it lists it
    // as in use, reads the second one when asked to, and says the first one is in use when it
    // asks for that one.
    void lockKeepsSecondProgramOff()
    {
        const QString log = m_dir.filePath(QStringLiteral("diagnostics.log"));
        const QString script =
            QStringLiteral(
                "\"$0\" --meter %1 --keep-open > \"%2\" 2>&1 & holder=$!\n"
                "for i in $(seq 300); do grep -q 'Device Connected' \"%2\" && break; sleep 0.1; "
                "done\n"
                "echo '== meters'; \"$1\" meters\n"
                "echo '== second'; \"$1\" list --meter %3 | head -1; echo \"status $?\"\n"
                "echo '== first'; \"$1\" list --meter %4 --timeout 10 2>&1; echo \"status $?\"\n"
                "kill $holder; wait $holder\n")
                .arg(First, log, Second, First);
        const ProgramResult run =
            runServed(QStringLiteral("sh"),
                      {QStringLiteral("-c"), script, QStringLiteral(DIAGNOSTICS_PROGRAM),
                       QStringLiteral(KORVANE_CLI_PROGRAM)});
        const QString transcript = run.outText() + run.errText();
        const QStringList lines = run.outLines();
        QVERIFY2(lines.size() == 9, qPrintable(transcript));
        QCOMPARE(lines.mid(0, 3),
                 QStringList({QStringLiteral("== meters"),
                              QStringLiteral("in use  /dev/hidraw0  KV0000001"),
                              Second + QStringLiteral("  /dev/hidraw1  KV0000002")}));
        QCOMPARE(lines.at(3), QStringLiteral("== second"));
        QVERIFY2(lines.at(4).startsWith(QLatin1String("field  ")), qPrintable(transcript));
        QCOMPARE(lines.at(5), QStringLiteral("status 0"));
        QCOMPARE(lines.at(6), QStringLiteral("== first"));
        QCOMPARE(lines.mid(7), QStringList({QStringLiteral("korvane-cli: The meter is in use by "
                                                           "another program."),
                                            QStringLiteral("status 4")}));
        QVERIFY2(readFile(log).contains("Barcode: v" + First.toUtf8()), readFile(log).constData());
    }
};

QTEST_GUILESS_MAIN(tst_SeveralMeters)
#include "tst_severalmeters.moc"

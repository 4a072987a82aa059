// SPDX-License-Identifier: GPL-3.0-or-later
// The programs over the real USB path, started the way a person would: korvane-image serve-hidraw
// puts the meter on an emulated bus and runs the program with no KORVANE_SIMULATOR, so that
// hidapi finds the meter as /dev/hidraw0. What they do must match what they do over the
// in-process virtual meter; a meter that may not be opened must be named, with its fix.

#include "FaultFixture.h"
#include "FolderFiles.h"
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace faults;

namespace {

// Every file under root, by its path relative to root, with its contents.
QMap<QString, QByteArray> filesUnder(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace

class tst_HidrawPrograms : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_imagePath;
    MeterImage m_image;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_image = sampleImage();
        m_imagePath = m_dir.filePath(QStringLiteral("meter.bin"));
        QString error;
        QVERIFY2(m_image.save(m_imagePath, &error), qPrintable(error));
    }

    // The external memory dumped through hidapi is the image, byte for byte (about 72000
    // exchanges); pulling the cable afterwards ends the program (it stops when the meter goes),
    // and serve-hidraw with it.
    void diagnosticsDumpsTheImage()
    {
        const QString out = m_dir.filePath(QStringLiteral("dump.bin"));
        const QString plugFile = m_dir.filePath(QStringLiteral("plugged"));
        QVERIFY(QFile(plugFile).open(QIODevice::WriteOnly));
        QProcess served;
        served.setProcessEnvironment(withoutSimulator());
        served.setWorkingDirectory(m_dir.path());
        served.start(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                     {QStringLiteral("serve-hidraw"), m_imagePath,
                      QStringLiteral("plug-file=") + plugFile, QStringLiteral("--"),
                      QStringLiteral(DIAGNOSTICS_PROGRAM), QStringLiteral("-d"),
                      QStringLiteral("external"), out});
        QVERIFY(served.waitForStarted(10000));
        // The dump file appears whole, once every block has been read.
        const bool dumped = QTest::qWaitFor([&] { return QFile::exists(out); }, 480000);
        QFile::remove(plugFile);
        const bool ended = served.waitForFinished(60000);
        if (!ended) {
            served.terminate(); // serve-hidraw hands it on and clears its testbed
            served.waitForFinished(10000);
        }
        const QString transcript =
            QString::fromUtf8(served.readAllStandardOutput() + served.readAllStandardError());
        QVERIFY2(dumped && ended, qPrintable(transcript));
        QVERIFY2(transcript.contains(QLatin1String("[+] Memory Written to File")),
                 qPrintable(transcript));
        QVERIFY(readFile(out) == m_image.bytes(MeterImage::External));
        QCOMPARE(served.exitStatus(), QProcess::NormalExit);
        QCOMPARE(served.exitCode(), 0);
    }

    // korvane-cli save writes the same files over hidapi as over the in-process virtual meter.
    void cliSavesTheSameFiles()
    {
        const QString overUsb = m_dir.filePath(QStringLiteral("usb"));
        const QString inProcess = m_dir.filePath(QStringLiteral("virtual"));

        QProcessEnvironment simulated = withoutSimulator();
        simulated.insert(QStringLiteral("KORVANE_SIMULATOR"), m_imagePath);
        const ProgramResult virtualRun = runProgram(QStringLiteral(KORVANE_CLI_PROGRAM),
                                                    {QStringLiteral("save"), inProcess}, simulated);
        QVERIFY2(virtualRun.exitCode == 0, qPrintable(virtualRun.errText()));

        // serve-hidraw unsets KORVANE_SIMULATOR for the program, whatever was set.
        const ProgramResult usbRun =
            runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                       {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--"),
                        QStringLiteral(KORVANE_CLI_PROGRAM), QStringLiteral("save"), overUsb},
                       simulated);
        QVERIFY2(usbRun.exitCode == 0, qPrintable(usbRun.errText()));
        QCOMPARE(usbRun.outText(), QString(virtualRun.outText()).replace(inProcess, overUsb));

        const QMap<QString, QByteArray> expected = filesUnder(inProcess);
        QCOMPARE(expected.size(), 9); // four field recordings as CSV and TSV, one WAV
        const QMap<QString, QByteArray> written = filesUnder(overUsb);
        QCOMPARE(written.keys(), expected.keys());
        for (const QString& name : expected.keys())
            QVERIFY2(written.value(name) == expected.value(name), qPrintable(name));
    }

    // The meter archived over hidapi gives back, from the archive alone, the files that save
    // writes over hidapi.
    void cliArchivesWhatItSaves()
    {
        const QString saved = m_dir.filePath(QStringLiteral("usb-saved"));
        const QString restored = m_dir.filePath(QStringLiteral("usb-restored"));
        QProcessEnvironment environment = withoutSimulator();
        environment.insert(QStringLiteral("KORVANE_ARCHIVE"),
                           m_dir.filePath(QStringLiteral("usb-archive.sqlite")));
        for (const QStringList& command :
             {QStringList{QStringLiteral("save"), saved},
              QStringList{QStringLiteral("archive"), QStringLiteral("import")}}) {
            const ProgramResult served =
                runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                           QStringList{QStringLiteral("serve-hidraw"), m_imagePath,
                                       QStringLiteral("--"), QStringLiteral(KORVANE_CLI_PROGRAM)} +
                               command,
                           environment);
            QVERIFY2(served.exitCode == 0, qPrintable(served.errText()));
        }
        const ProgramResult fromArchive =
            runProgram(QStringLiteral(KORVANE_CLI_PROGRAM),
                       {QStringLiteral("archive"), QStringLiteral("save"), restored}, environment);
        QVERIFY2(fromArchive.exitCode == 0, qPrintable(fromArchive.errText()));
        const QMap<QString, QByteArray> expected = filesUnder(saved);
        QCOMPARE(expected.size(), 9);
        QCOMPARE(filesUnder(restored), expected);
    }

    // A node that only root may open, as /dev/hidraw* is without the udev rule: an unprivileged
    // program sees the meter, cannot open it, and says so with the fix; root opens it.
    void nodeOnlyRootMayOpen_data()
    {
        QTest::addColumn<bool>("unprivileged");
        QTest::newRow("unprivileged user") << true;
        QTest::newRow("root") << false;
    }
    void nodeOnlyRootMayOpen()
    {
        QFETCH(bool, unprivileged);
        if (geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        QStringList arguments{QStringLiteral("serve-hidraw"), m_imagePath,
                              QStringLiteral("--root-only"), QStringLiteral("--")};
        if (unprivileged)
            arguments << QStringLiteral("setpriv") << QStringLiteral("--reuid=65534")
                      << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
        arguments << QStringLiteral(HIDRAW_PROBE_PROGRAM) << QStringLiteral("3000");
        const ProgramResult probe =
            runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM), arguments, withoutSimulator());
        QCOMPARE(probe.exitCode, 0);

        const QStringList lines = probe.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!unprivileged) {
            QCOMPARE(lines, QStringList{"connected"});
            return;
        }
        QVERIFY2(lines.size() == 1, qPrintable(probe.outText()));
        // The rule is not installed on the machines that run the tests: the line names this
        // build's rule, and the manual page.
        QCOMPARE(lines.first(),
                 QStringLiteral("openProblem: A meter is attached, but Korvane may not open it: "
                                "install the udev rule %1 (see korvane(1)).")
                     .arg(QStringLiteral(KORVANE_UDEV_RULE_BUILT)));
        // The log's warning names the node and the rule; said once, though the program keeps
        // trying.
        QCOMPARE(
            probe.errText().count(QLatin1String("No permission to open the meter at /dev/hidraw0")),
            1);
        QVERIFY2(probe.errText().contains(QLatin1String("TAG+=\"uaccess\"")),
                 qPrintable(probe.errText()));
    }

    // korvane-cli on a meter it may not open says so at once, in the Not Connected screen's
    // words and with a status of its own, instead of waiting out its time-out.
    void cliSaysWhyItCannotOpenTheMeter()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        const ProgramResult cli =
            runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                       {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--root-only"),
                        QStringLiteral("--"), QStringLiteral("setpriv"),
                        QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral(KORVANE_CLI_PROGRAM),
                        QStringLiteral("list"), QStringLiteral("--timeout"), QStringLiteral("0")},
                       withoutSimulator());
        QCOMPARE(cli.exitCode, 4);
        QCOMPARE(cli.outText(), QString());
        // (serve-hidraw's own lines say when the meter is plugged in and unplugged.)
        QCOMPARE(
            cli.errText().split(QLatin1Char('\n')).filter(QRegularExpression("^korvane-cli: ")),
            QStringList{QStringLiteral("korvane-cli: A meter is attached, but Korvane may "
                                       "not open it: install the udev rule %1 (see "
                                       "korvane(1)).")
                            .arg(QStringLiteral(KORVANE_UDEV_RULE_BUILT))});
    }

    // udev grants the user at the machine access to a new node a moment after it appears:
    // a refusal that ends within a second is no problem to report. The node is root's when the
    // unprivileged probe first tries it, and everyone's from the moment that refusal is seen.
    void permissionGrantedAMomentLater()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        QProcessEnvironment environment = withoutSimulator();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("korvane.hid.debug=true"));
        QProcess served;
        served.setProcessEnvironment(environment);
        served.start(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                     {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--root-only"),
                      QStringLiteral("--"), QStringLiteral("setpriv"),
                      QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral(HIDRAW_PROBE_PROGRAM),
                      QStringLiteral("6000")});
        QVERIFY(served.waitForStarted(10000));
        // "Emulated meter plugged in at /dev/hidraw0 (/dev/pts/N)": the terminal behind the node.
        const QRegularExpression plugged(QStringLiteral("plugged in at \\S+ \\((\\S+)\\)"));
        const QByteArray refused = "Access to the meter at /dev/hidraw0 refused";
        QByteArray err;
        const bool seen = QTest::qWaitFor(
            [&] {
                err += served.readAllStandardError();
                return err.contains(refused);
            },
            30000);
        const QString terminal = plugged.match(QString::fromUtf8(err)).captured(1);
        const bool granted =
            !terminal.isEmpty() &&
            QFile::setPermissions(terminal, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther);
        QVERIFY(served.waitForFinished(60000));
        err += served.readAllStandardError();
        QVERIFY2(seen && granted, err.constData());
        QCOMPARE(served.exitCode(), 0);
        const QString out = QString::fromUtf8(served.readAllStandardOutput());
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{"connected"});
    }

    // One meter, one program: a hidraw node hands every report to every handle, so a second
    // program would read the first one's replies. While one program has the meter, a second
    // is told so (the probe shows what the screens show; Diagnostics prints it and ends with
    // status 1); a lock left behind by a program that was killed is taken over.
    void secondProgramFindsTheMeterInUse()
    {
        // The emulation's shell stays while the programs are started into it.
        QProcess served;
        served.setProcessEnvironment(withoutSimulator());
        served.start(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                     {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--"),
                      QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("echo \"$UMOCKDEV_DIR\"; echo \"$LD_PRELOAD\"; "
                                     "exec sleep 600")});
        QVERIFY(served.waitForStarted(10000));
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += served.readAllStandardOutput();
                return said.count('\n') >= 2;
            },
            30000));
        const QList<QByteArray> settings = said.split('\n');
        QProcessEnvironment emulated = withoutSimulator();
        emulated.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromLocal8Bit(settings.at(0)));
        emulated.insert(QStringLiteral("LD_PRELOAD"), QString::fromLocal8Bit(settings.at(1)));

        QProcess first;
        first.setProcessEnvironment(emulated);
        first.start(QStringLiteral(DIAGNOSTICS_PROGRAM), {QStringLiteral("--keep-open")});
        QByteArray firstSaid;
        const bool firstConnected = QTest::qWaitFor(
            [&] {
                firstSaid += first.readAllStandardOutput();
                return firstSaid.contains("[+] Device Connected");
            },
            60000);

        const ProgramResult probe =
            runProgram(QStringLiteral(HIDRAW_PROBE_PROGRAM), {QStringLiteral("3000")}, emulated);
        const ProgramResult diagnostics =
            runProgram(QStringLiteral(DIAGNOSTICS_PROGRAM), {}, emulated, 30000);

        // Killed, it leaves its lock file behind; the next program takes the meter all the same.
        first.kill();
        first.waitForFinished(10000);
        const ProgramResult after =
            runProgram(QStringLiteral(HIDRAW_PROBE_PROGRAM), {QStringLiteral("10000")}, emulated);

        served.terminate(); // handed on to the shell
        served.waitForFinished(30000);

        QVERIFY2(firstConnected, firstSaid.constData());
        QCOMPARE(probe.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList{"openProblem: The meter is in use by another program."});
        QVERIFY2(diagnostics.outText().contains(
                     QLatin1String("[x] The meter is in use by another program.\n")),
                 qPrintable(diagnostics.outText() + diagnostics.errText()));
        QVERIFY2(!diagnostics.outText().contains(QLatin1String("[+] Device Connected")),
                 qPrintable(diagnostics.outText()));
        QCOMPARE(diagnostics.exitCode, 1);
        QCOMPARE(after.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList{"connected"});
    }

    // The emulated node is a pseudo-terminal; a real hidraw node is not, and never becomes a
    // program's controlling terminal, not even for a program that leads a session without one
    // (started with setsid, or by a service manager).
    void nodeNeverBecomesAControllingTerminal()
    {
        // Field 7 of /proc/PID/stat: the controlling terminal's device number, 0 for none.
        const ProgramResult led =
            runProgram(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                       {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--"),
                        QStringLiteral("setsid"), QStringLiteral("-w"), QStringLiteral("sh"),
                        QStringLiteral("-c"),
                        QStringLiteral("exec 3<>/dev/hidraw0 && cut -d ' ' -f 7 /proc/$$/stat")},
                       withoutSimulator());
        QCOMPARE(led.exitCode, 0);
        QCOMPARE(led.outText(), QStringLiteral("0\n"));
    }

#ifdef KORVANE_PROGRAM
    // Tried as a new user would, without the udev rule: the desktop program's warning reaches
    // standard error as a log line (the log file, at its info level, holds no warnings).
    void desktopProgramTellsOnStandardError()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to start the program as another user");
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QFile::setPermissions(home.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther));
        QProcessEnvironment environment = withoutSimulator();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
        // Under AddressSanitizer, whole stacks: what Qt Quick leaves behind is told apart by them
        // (tests/lsan.supp).
        if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                   QStringLiteral(":fast_unwind_on_malloc=0"));
        QProcess korvane;
        korvane.setProcessEnvironment(environment);
        korvane.setWorkingDirectory(home.path()); // where Korvane.log goes
        korvane.start(QStringLiteral(KORVANE_IMAGE_PROGRAM),
                      {QStringLiteral("serve-hidraw"), m_imagePath, QStringLiteral("--root-only"),
                       QStringLiteral("--"), QStringLiteral("setpriv"),
                       QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral(KORVANE_PROGRAM)});
        QVERIFY(korvane.waitForStarted(10000));
        QByteArray said;
        const QByteArray warning = "WARN:  [";
        const QByteArray permission = "No permission to open the meter at /dev/hidraw0";
        const bool told = QTest::qWaitFor(
            [&] {
                said += korvane.readAllStandardError();
                return said.contains(permission);
            },
            60000);
        korvane.terminate(); // handed on to the program, which ends as after its window closed
        QVERIFY(korvane.waitForFinished(30000));
        said += korvane.readAllStandardError();
        QVERIFY2(told, said.constData());
        QCOMPARE(korvane.exitCode(), 0);

        QByteArrayList lines;
        for (const QByteArray& line : said.split('\n')) {
            if (line.contains(permission))
                lines.append(line);
        }
        QVERIFY2(lines.size() == 1, said.constData());
        QVERIFY2(lines.first().startsWith(warning), said.constData());
        QVERIFY2(lines.first().contains("70-korvane.rules"), said.constData());
        const QByteArray log = readFile(QDir(home.path()).filePath(QStringLiteral("Korvane.log")));
        QVERIFY2(!log.contains(permission), log.constData());
    }
#endif
};

QTEST_GUILESS_MAIN(tst_HidrawPrograms)
#include "tst_hidrawprograms.moc"

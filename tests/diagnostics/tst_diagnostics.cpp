// SPDX-License-Identifier: GPL-3.0-or-later
// The Diagnostics program from the outside, as service staff run it: against the virtual meter,
// with its standard output compared line by line and its dump files byte by byte.

#include "DemoMeter.h"
#include "FolderFiles.h"
#include "MeterImage.h"
#include "ProgramRun.h"
#include "korvane_build.h"
#include "korvane_revision.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Banner = QStringLiteral("Korvane Diagnostics v" KORVANE_VERSION);

// From the start to the end of the handshake.
const QStringList Start = {
    Banner,
    QStringLiteral("[#] Waiting for Device.."),
    QStringLiteral("[+] Device Detected"),
    QStringLiteral("[+] Starting Handshake"),
};

// The identity of the virtual meter (user-ID record 6f e2 47 6a 42 0f 03 01: barcode 4711023,
// database number 1000042, hardware 3) with its default bootloader 1.2 and firmware 3.1.
const QStringList Identity = {
    QStringLiteral("[+] Device Connected"), QStringLiteral("ID: 6fe2476a420f0301"),
    QStringLiteral("Hardware: v3"),         QStringLiteral("DBID: v1000042"),
    QStringLiteral("Barcode: v4711023"),    QStringLiteral("Bootloader: 1.2.0"),
    QStringLiteral("Firmware: 3.1.0"),
};

const QStringList ShutDown = {
    QStringLiteral("[!] Device Disconnected"),
    QStringLiteral("[#] Shutting Down"),
    QString(),
};

const QStringList Reset = {
    QStringLiteral("[#] Requesting Device Reset"),
    QStringLiteral("[!] Skipping Other Command Line Options"),
};

const QStringList Erase = {
    QStringLiteral("[#] Requesting Device Erasure"),
    QStringLiteral("[!] Skipping Other Command Line Options"),
};

QStringList dumpLines(quint32 address, int size)
{
    return {QStringLiteral("[#] Dumping Memory from Device (address: 0x%1)").arg(address, 0, 16),
            QStringLiteral("[+] Memory Downloaded"),
            QStringLiteral("    - %1 bytes (%2 KB)").arg(size).arg(size / 1024)};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_Diagnostics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void actions_data();
    void actions();
    void dumpBlock_data();
    void dumpBlock();
    void dumpProgress_data();
    void dumpProgress();
    void failedDumpEndsTheProgressLine();
    void dumpOutputFile_data();
    void dumpOutputFile();
    void dumpFailure_data();
    void dumpFailure();
    void keepOpenSurvivesRestart();
    void exitAfterActions_data();
    void exitAfterActions();
    void logLevel_data();
    void logLevel();
    void helpAndVersion();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    QString m_imagePath;
    QByteArray m_image;
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_imageDir;
};

void tst_Diagnostics::initTestCase()
{
    // A frozen image of the demo meter: the external dump of a meter built from it must equal it.
    QVERIFY(m_imageDir.isValid());
    m_imagePath = m_imageDir.filePath(QStringLiteral("meter.bin"));
    const MeterImage image = DemoMeter::build(QDateTime(QDate(2024, 5, 6), QTime(10, 30), Qt::UTC));
    QString error;
    QVERIFY2(image.save(m_imagePath, &error), qPrintable(error));
    m_image = readFile(m_imagePath);
    QCOMPARE(m_image.size(), 4194304);
}

void tst_Diagnostics::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_Diagnostics::actions_data()
{
    // Each run is compared whole; a run that does not end by itself is stopped once its last
    // expected line has been read.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("endsByItself");

    QTest::newRow("identity only") << QStringList() << "demo" << Start + Identity << false;
    QTest::newRow("versions from the meter")
        << QStringList() << "demo,bootloader=4.5,firmware=12.0"
        << Start + Identity.mid(0, 5) +
               QStringList{QStringLiteral("Bootloader: 4.5.0"), QStringLiteral("Firmware: 12.0.0")}
        << false;
    // 990 / 1023 * 3.3 V * 1.22 and 512 / 1023 * 3.3 V * 1.22.
    QTest::newRow("battery") << QStringList{"-b"} << "demo"
                             << Start + Identity +
                                    QStringList{"[#] Requesting Device Battery Voltage",
                                                "[+] Battery Voltage: 3.896V"}
                             << false;
    QTest::newRow("battery, long name, other reading")
        << QStringList{"--battery"} << "demo,battery=512"
        << Start + Identity +
               QStringList{"[#] Requesting Device Battery Voltage", "[+] Battery Voltage: 2.015V"}
        << false;
    QTest::newRow("restart") << QStringList{"-r"} << "demo" << Start + Identity + Reset + ShutDown
                             << true;
    QTest::newRow("restart skips erase and battery")
        << QStringList{"-b", "-e", "-r"} << "demo" << Start + Identity + Reset + ShutDown << true;
    // The one meter attached, asked for by its barcode; another one asked for is waited for.
    QTest::newRow("the meter asked for")
        << QStringList{"--meter", "4711023"} << "demo" << Start + Identity << false;
    QTest::newRow("another meter asked for")
        << QStringList{"-m", "1234567", "-r"} << "demo"
        << QStringList{Banner, QStringLiteral("[#] Waiting for Device.."),
                       QStringLiteral("[!] Meter 1234567 is not attached; attached:"),
                       QStringLiteral("  4711023 (virtual)")}
        << false;
    QTest::newRow("erase skips the dump")
        << QStringList{"-e", "-d", "config"} << m_imagePath + ",rejoin=60000"
        << Start + Identity + Erase + ShutDown << true;
}

void tst_Diagnostics::actions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, simulator);
    QFETCH(QStringList, expected);
    QFETCH(bool, endsByItself);

    DiagnosticsRun run(arguments, simulator, m_dir->path());
    QVERIFY(run.isStarted());
    if (endsByItself) {
        QVERIFY2(run.finish(), qPrintable(run.transcript()));
        QCOMPARE(run.exitCode(), 0);
    } else {
        QVERIFY2(run.readUntil(expected.last()), qPrintable(run.transcript()));
        run.kill();
    }
    QCOMPARE(run.lines(), expected);
    // Nothing was dumped.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

void tst_Diagnostics::dumpBlock_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("region");
    QTest::addColumn<QStringList>("before");

    const QStringList none;
    QTest::newRow("external") << QStringList{"-d", "external"} << int(MeterImage::External) << none;
    QTest::newRow("program") << QStringList{"--dump", "program"} << int(MeterImage::Program)
                             << none;
    QTest::newRow("config, any case")
        << QStringList{"-d", "CONFIG"} << int(MeterImage::Config) << none;
    QTest::newRow("userid") << QStringList{"-d", "userid"} << int(MeterImage::UserId) << none;
    QTest::newRow("eeprom") << QStringList{"-d", "eeprom"} << int(MeterImage::Eeprom) << none;
    QTest::newRow("unknown name reads the external memory")
        << QStringList{"-d", "somethingelse"} << int(MeterImage::External) << none;
    // The status request is queued first, so its answer comes before the dump's.
    QTest::newRow("battery and dump")
        << QStringList{"-d", "config", "-b"} << int(MeterImage::Config)
        << QStringList{"[#] Requesting Device Battery Voltage"};
}

void tst_Diagnostics::dumpBlock()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, region);
    QFETCH(QStringList, before);

    const MeterImage defaults;
    const auto kind = MeterImage::Region(region);
    const QByteArray bytes = kind == MeterImage::External ? m_image : defaults.bytes(kind);
    const QString out = m_dir->filePath(QStringLiteral("dump.bin"));

    DiagnosticsRun run(arguments + QStringList{out}, m_imagePath, m_dir->path());
    QVERIFY(run.isStarted());
    QVERIFY2(run.readUntil(QStringLiteral("[+] Memory Written to File"), 240000),
             qPrintable(run.transcript()));
    run.kill();

    QStringList expected = Start + Identity + before;
    const QStringList dump = dumpLines(MeterImage::regionAddress(kind), bytes.size());
    expected.append(dump.first());
    if (!before.isEmpty())
        expected.append(QStringLiteral("[+] Battery Voltage: 3.896V"));
    expected += dump.mid(1);
    expected.append(QStringLiteral("[+] Memory Written to File"));
    QCOMPARE(run.lines(), expected);

    const QByteArray written = readFile(out);
    QCOMPARE(written.size(), bytes.size());
    QVERIFY(written == bytes);
    // Only the dump is left in the folder: no temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"dump.bin"});
}

void tst_Diagnostics::dumpProgress_data()
{
    QTest::addColumn<bool>("progress");
    QTest::newRow("--progress") << true;
    QTest::newRow("without") << false;
}

// --progress tells how far a dump has come on standard error, never falling and ending at the
// block's size, while standard output keeps exactly its lines; without it, standard error stays
// empty.
void tst_Diagnostics::dumpProgress()
{
    QFETCH(bool, progress);
    const QString out = m_dir->filePath(QStringLiteral("dump.bin"));
    QStringList arguments{"-d", "external", out};
    if (progress)
        arguments.prepend(QStringLiteral("--progress"));
    DiagnosticsRun run(arguments, m_imagePath, m_dir->path());
    QVERIFY(run.isStarted());
    QVERIFY2(run.readUntil(QStringLiteral("[+] Memory Written to File"), 240000),
             qPrintable(run.transcript()));
    run.kill();
    QCOMPARE(run.lines(), Start + Identity + dumpLines(0xF0000000, m_image.size()) +
                              QStringList{QStringLiteral("[+] Memory Written to File")});
    QVERIFY(readFile(out) == m_image);

    const QStringList reports = run.errorOutput().split('\n', Qt::SkipEmptyParts);
    if (!progress) {
        QCOMPARE(reports, QStringList());
        return;
    }
    // Not a terminal: one line per report, a few a second.
    const QRegularExpression line(
        QStringLiteral("^Dumping memory: (\\d+) % \\((\\d+) of 4194304 bytes\\)$"));
    QVERIFY2(reports.size() >= 2, qPrintable(reports.join('\n')));
    qint64 previous = -1;
    for (const QString& report : reports) {
        const QRegularExpressionMatch match = line.match(report);
        QVERIFY2(match.hasMatch(), qPrintable(report));
        const qint64 bytes = match.captured(2).toLongLong();
        QVERIFY(bytes >= previous);
        QCOMPARE(match.captured(1).toInt(), int(bytes * 100 / 4194304));
        previous = bytes;
    }
    QCOMPARE(reports.last(), QStringLiteral("Dumping memory: 100 % (4194304 of 4194304 bytes)"));
}

// On a terminal the progress line is rewritten in place and ended with the dump. A dump that
// fails part way (the meter is pulled out) ends it too: the next line starts a line of its own.
void tst_Diagnostics::failedDumpEndsTheProgressLine()
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_SIMULATOR"),
                       m_imagePath + QStringLiteral(",delay=1,unplug-after=1500"));
    script.setProcessEnvironment(environment);
    script.setWorkingDirectory(m_dir->path());
    const QString command = QStringLiteral("'%1' --progress -d external dump.bin")
                                .arg(QStringLiteral(DIAGNOSTICS_PROGRAM));
    // script(1) runs the program on a pseudo-terminal, standard output and error alike.
    script.start(QStringLiteral("script"),
                 {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"), command,
                  QStringLiteral("/dev/null")});
    QVERIFY(script.waitForFinished(120000));
    const QString text = QString::fromUtf8(script.readAllStandardOutput());
    QVERIFY2(text.contains(QLatin1String("[!] Device Disconnected")), qPrintable(text));
    const int last = text.lastIndexOf(QLatin1String("Dumping memory: "));
    QVERIFY2(last >= 0, qPrintable(text));
    const int clear = text.indexOf(QLatin1String("\033[K"), last);
    QVERIFY2(clear > last, qPrintable(text));
    // The terminal turns a line end into CR LF.
    QVERIFY2(text.mid(clear + 3, 2) == QLatin1String("\r\n"), qPrintable(text.mid(last)));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("dump.bin"))));
}

void tst_Diagnostics::dumpOutputFile_data()
{
    QTest::addColumn<QStringList>("positional");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("defaulted");

    QTest::newRow("no file: memory.dat") << QStringList() << "memory.dat" << true;
    QTest::newRow("only the first of two files")
        << QStringList{"first.bin", "second.bin"} << "first.bin" << false;
    QTest::newRow("existing file is replaced") << QStringList{"old.bin"} << "old.bin" << false;
}

void tst_Diagnostics::dumpOutputFile()
{
    QFETCH(QStringList, positional);
    QFETCH(QString, written);
    QFETCH(bool, defaulted);

    // Longer than the user-ID block: a file that was only overwritten, not replaced, would keep
    // its tail.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("old.bin")), QByteArray(100, 'x')));
    DiagnosticsRun run(QStringList{"-d", "userid"} + positional, m_imagePath, m_dir->path());
    QVERIFY(run.isStarted());
    QVERIFY2(run.readUntil(QStringLiteral("[+] Memory Written to File")),
             qPrintable(run.transcript()));
    run.kill();

    QStringList expected = Start + Identity + dumpLines(0x200000, 8);
    if (defaulted)
        expected.append(QStringLiteral("[!] No Output File Specified - defaulting to memory.dat"));
    expected.append(QStringLiteral("[+] Memory Written to File"));
    QCOMPARE(run.lines(), expected);

    QCOMPARE(readFile(m_dir->filePath(written)), MeterImage().bytes(MeterImage::UserId));
    QStringList files{written};
    if (written != QLatin1String("old.bin"))
        files.append(QStringLiteral("old.bin"));
    files.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), files);
}

void tst_Diagnostics::dumpFailure_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QStringList>("failure");

    const QStringList cannotOpen = {"[x] Unable to dump device memory",
                                    "    - Failed to open '%1' for writing"};
    // Below a file no folder can be made, not even by root.
    QTest::newRow("cannot open") << "program"
                                 << "/dev/null/memory.bin" << QString()
                                 << QStringList{cannotOpen.at(0),
                                                cannotOpen.at(1).arg("/dev/null/memory.bin")};
    QTest::newRow("cannot open a folder")
        << "program"
        << "." << QString() << QStringList{cannotOpen.at(0), cannotOpen.at(1).arg(".")};
    // A device that is always full: written in place, and the failure is seen.
    QTest::newRow("device full") << "program"
                                 << "/dev/full" << QString()
                                 << QStringList{"[x] Unable to dump device memory",
                                                "    - No space left on device"};
    // A regular file that cannot grow past 4 KiB (sh counts the size limit in 512-byte blocks):
    // the temporary file fills up part way, and the old dump stays as it was.
    QTest::newRow("file full part way")
        << "program"
        << "dump.bin"
        << "ulimit -f 8 && trap '' XFSZ && exec \"$0\" \"$@\""
        << QStringList{"[x] Unable to dump device memory", "    - File too large"};
    // Not one byte fits: the first write already fails.
    QTest::newRow("file full at once")
        << "userid"
        << "dump.bin"
        << "ulimit -f 0 && trap '' XFSZ && exec \"$0\" \"$@\""
        << QStringList{"[x] Unable to dump device memory", "    - File too large"};
}

void tst_Diagnostics::dumpFailure()
{
    QFETCH(QString, block);
    QFETCH(QString, target);
    QFETCH(QString, wrapper);
    QFETCH(QStringList, failure);

    const QByteArray old("an earlier dump\n");
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("dump.bin")), old));
    DiagnosticsRun run({"-d", block, target}, m_imagePath, m_dir->path(), wrapper);
    QVERIFY(run.isStarted());
    QVERIFY2(run.readUntil(failure.last()), qPrintable(run.transcript() + run.errorOutput()));
    run.kill();

    const auto region = block == QLatin1String("userid") ? MeterImage::UserId : MeterImage::Program;
    QCOMPARE(run.lines(),
             Start + Identity +
                 dumpLines(MeterImage::regionAddress(region), MeterImage().bytes(region).size()) +
                 failure);
    // Neither a partial dump nor a temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.bin"});
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("dump.bin"))), old);
}

void tst_Diagnostics::keepOpenSurvivesRestart()
{
    // The meter is back on the bus 200 ms after each restart, and is restarted again each time.
    DiagnosticsRun run({"-k", "-r"}, QStringLiteral("demo,rejoin=200"), m_dir->path());
    QVERIFY(run.isStarted());
    const QStringList once =
        Identity + Reset + QStringList{QStringLiteral("[!] Device Disconnected"), QString()};
    const QStringList expected = Start + once + Start.mid(2) + once;
    QVERIFY2(run.readLines(expected.size()), qPrintable(run.transcript()));
    run.kill();
    QCOMPARE(run.lines().mid(0, expected.size()), expected);
}

void tst_Diagnostics::exitAfterActions_data()
{
    // With --exit the tool ends once what was asked is done, with the meter still attached:
    // status 0 when every action succeeded, 2 when one failed or the meter stopped answering.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("simulator");
    QTest::addColumn<QStringList>("ending");
    QTest::addColumn<int>("status");

    const QStringList shuttingDown{QStringLiteral("[#] Shutting Down")};
    QTest::newRow("identity only")
        << QStringList{"--exit"} << "demo" << QStringList{"Firmware: 3.1.0"} + shuttingDown << 0;
    QTest::newRow("battery") << QStringList{"-b", "-x"} << "demo"
                             << QStringList{"[+] Battery Voltage: 3.896V"} + shuttingDown << 0;
    QTest::newRow("battery and dump")
        << QStringList{"-x", "-b", "-d", "config", "config.bin"} << "demo"
        << QStringList{"[+] Memory Written to File"} + shuttingDown << 0;
    QTest::newRow("dump not written")
        << QStringList{"-x", "-d", "config", "missing/config.bin"} << "demo"
        << QStringList{"    - Failed to open 'missing/config.bin' for writing"} + shuttingDown << 2;
    // Unplugged a few hundred exchanges into a dump of thousands: the tool prints nothing of
    // the failed request itself (the link's warning goes to the log).
    QTest::newRow("meter gone during the dump")
        << QStringList{"-x", "-d", "external", "external.bin"} << "demo,unplug-after=300"
        << shuttingDown << 2;
    QTest::newRow("restart ends as without --exit")
        << QStringList{"-r", "-x"} << "demo" << Reset + ShutDown << 0;
}

void tst_Diagnostics::exitAfterActions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, simulator);
    QFETCH(QStringList, ending);
    QFETCH(int, status);

    DiagnosticsRun run(arguments, simulator, m_dir->path());
    QVERIFY(run.isStarted());
    QVERIFY2(run.finish(), qPrintable(run.transcript()));
    QCOMPARE(run.exitCode(), status);
    const QStringList lines = run.lines();
    QVERIFY2(lines.size() > ending.size(), qPrintable(run.transcript()));
    QCOMPARE(lines.mid(lines.size() - ending.size()), ending);
    QCOMPARE(QFile::exists(m_dir->filePath(QStringLiteral("config.bin"))),
             arguments.contains(QStringLiteral("config.bin")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("external.bin"))));
}

void tst_Diagnostics::logLevel_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("notice");
    QTest::addColumn<QString>("logPrefix");

    const QStringList none;
    QTest::newRow("unknown level") << QStringList{"-l", "verbose"}
                                   << QStringList{"Unrecognized log level 'verbose', defaulting "
                                                  "to 'warning'"}
                                   << QString();
    QTest::newRow("info, any case") << QStringList{"--log", "INFO"} << none << QString();
    QTest::newRow("critical") << QStringList{"-l", "critical"} << none << QString();
    // The link traces every transfer at debug level; those lines come between the tool's own.
    QTest::newRow("debug") << QStringList{"-l", "Debug"} << none << "DEBUG: ";
}

void tst_Diagnostics::logLevel()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, notice);
    QFETCH(QString, logPrefix);

    DiagnosticsRun run(arguments + QStringList{"-r"}, QStringLiteral("demo"), m_dir->path());
    QVERIFY(run.isStarted());
    QVERIFY2(run.finish(), qPrintable(run.transcript()));
    QCOMPARE(run.exitCode(), 0);

    const QRegularExpression logLine(
        QStringLiteral("^(DEBUG: |WARN:  |CRIT:  |FATAL: |INFO:  )\\[\\d{4}-\\d\\d-\\d\\d "
                       "\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList own;
    int logged = 0;
    for (const QString& line : run.lines()) {
        if (logLine.match(line).hasMatch()) {
            QVERIFY2(line.startsWith(logPrefix) && !logPrefix.isEmpty(), qPrintable(line));
            ++logged;
        } else {
            own.append(line);
        }
    }
    QCOMPARE(own, QStringList{Banner} + notice + Start.mid(1) + Identity + Reset + ShutDown);
    if (!logPrefix.isEmpty())
        QVERIFY2(logged > 10, qPrintable(run.transcript()));
}

void tst_Diagnostics::helpAndVersion()
{
    DiagnosticsRun version({"--version"}, QStringLiteral("demo"));
    QVERIFY(version.finish());
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(version.lines(),
             QStringList({Banner, QStringLiteral("Korvane Diagnostics " KORVANE_VERSION
                                                 "+Branch.master.Sha.") +
                                      QStringLiteral(KORVANE_SOURCE_REVISION)}));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$"))
                .match(QStringLiteral(KORVANE_SOURCE_REVISION))
                .hasMatch());

    DiagnosticsRun help({"-h"}, QStringLiteral("demo"));
    QVERIFY(help.finish());
    QCOMPARE(help.exitCode(), 0);
    const QStringList lines = help.lines();
    QCOMPARE(lines.value(0), Banner);
    QVERIFY2(lines.value(1).startsWith(QLatin1String("Usage: ")), qPrintable(help.transcript()));
    QCOMPARE(lines.value(2),
             QStringLiteral("Diagnostic utility for Korvane devices. Provides tools "
                            "to view device information and dump device memory "
                            "for debugging purposes."));

    // The options in the order they were added, each with its help text.
    const QStringList options = {
        "-l, --log <logLevel>", "-k, --keep-open", "-b, --battery",
        "-r, --restart",        "-e, --erase",     "-d, --dump <block>",
    };
    const QStringList texts = {
        "Specify the log level to be used for debugging.",
        "Do not close the application after the device is disconnected.",
        "Retrieve device battery voltage.",
        "Restart the device.",
        "Erase the device's external memory.",
        "Dump device memory to file. Can specify external, config or userid as the memory block.",
    };
    int previous = -1;
    const QString text = help.transcript().simplified();
    for (int i = 0; i < options.size(); ++i) {
        const int at = text.indexOf(options.at(i) + QLatin1Char(' ') + texts.at(i));
        QVERIFY2(at > previous, qPrintable(options.at(i) + QLatin1String(" in\n") + text));
        previous = at;
    }
    QVERIFY2(
        text.contains(QLatin1String("Arguments: file The file to which data will be written.")),
        qPrintable(text));
}

void tst_Diagnostics::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("dump without a block") << QStringList{"-d"} << "Missing value after '-d'.";
    QTest::newRow("log without a level") << QStringList{"--log"} << "Missing value after '--log'.";
    QTest::newRow("unknown option") << QStringList{"--verbose"} << "Unknown option 'verbose'.";
    QTest::newRow("meter that is no barcode")
        << QStringList{"--meter", "blue"}
        << "--meter needs a barcode (a number up to 16777215), not \"blue\"";
    QTest::newRow("meter zero") << QStringList{"-m", "0"} << "--meter needs a barcode";
}

void tst_Diagnostics::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    DiagnosticsRun run(arguments, QStringLiteral("demo"));
    QVERIFY(run.finish());
    QVERIFY(run.exitCode() > 0);
    // The banner, and nothing about a meter: the program ended before it looked for one.
    QCOMPARE(run.lines(), QStringList{Banner});
    QVERIFY2(run.errorOutput().contains(error), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_Diagnostics)
#include "tst_diagnostics.moc"

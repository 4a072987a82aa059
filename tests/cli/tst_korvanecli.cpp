// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-cli as a process against a virtual meter that holds an image this test wrote: the
// files of `save` against a plain decode of what went into the image, `--new-only`, `list`,
// unwritable targets, a read that fails, no meter, and bad command lines.

#include "FolderFiles.h"
#include "MeterFixture.h"
#include "ProgramRun.h"
#include "RandomRecordings.h"
#include "ReferenceDecode.h"
#include "SimulatedTransport.h"

#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "KorvaneDevice.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"
#include "korvane_build.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using MeterFixture::Recording;
using MeterFixture::utc;

namespace {

// The same bound covers each wait in this file: for the program, for script, for the PDF tools and
// for the catalogue read in this process. A hang thus ends as a failed check and not as a stuck
// test run.
constexpr int Bound = 90000; // ms for one run of the program

using Run = ProgramResult;

// Runs the program (through `program` when given, e.g. a shell) with the meter setting.
Run run(const QString& meter, const QStringList& arguments, const QString& program = QString(),
        const QStringList& programArguments = {})
{
    // The meter setting is the path of an image, optionally followed by options after a comma,
    // such as ",public" or ",delay=5". The time zone must be the one initTestCase sets for this
    // process: expected file names and local times are computed here and compared with what the
    // program made of the same instants. The fixed locale keeps system messages such as "File too
    // large" in English.
    const QProcessEnvironment environment =
        environmentWith({{QStringLiteral("KORVANE_SIMULATOR"), meter},
                         {QStringLiteral("TZ"), QStringLiteral("Europe/Berlin")},
                         {QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}});
    if (program.isEmpty())
        return runProgram(QStringLiteral(KORVANE_CLI), arguments, environment, Bound);
    // The program's path comes straight after the shell's own arguments. For `sh -c SCRIPT` it
    // therefore becomes $0 and the arguments become $@, which is what the scripts' `exec "$0"
    // "$@"` relies on.
    return runProgram(program,
                      programArguments + QStringList{QStringLiteral(KORVANE_CLI)} + arguments,
                      environment, Bound);
}

// Newest first, as the meter lists them; one across the autumn daylight-saving change, one of a
// single reading, one with its first reading at the stamp itself.
QList<Recording> sampleRecordings()
{
    // A reading's step is the time since the one before it, and for the first reading the time
    // since the stamp. Step 0 therefore puts the first reading at the stamp itself.
    QVector<ImageWriter::Reading> atStart = randomReadings(50, 5);
    atStart[0].step = 0;
    // Other tests rely on this order and make-up: index 0 is the first recording read, index 2 is
    // a field recording, and there are six recordings, four of them field. The first starts at
    // 00:10:42Z, which is 02:10:42 in Berlin, 2958 s before the clocks go back at 01:00Z. Adding,
    // removing or moving an entry means checking the fixed indices and counts in the tests below.
    return {{true, utc(10, 25, 0, 10, 42), randomReadings(600, 1), {}},
            {false, utc(10, 24, 18, 0, 42), {}, randomCodes(12000, 2)},
            {true, utc(10, 24, 9, 30, 42), randomReadings(4000, 3), {}},
            {false, utc(10, 23, 7, 0, 42), {}, randomCodes(800, 4)},
            {true, utc(10, 22, 6, 5, 42), atStart, {}},
            {true, utc(10, 21, 6, 0, 42), randomReadings(1, 6), {}}};
}

// The recording's bytes after its header, as the meter writes them.
QByteArray fieldBytes(const QVector<ImageWriter::Reading>& readings)
{
    // Four bytes a reading, with a zero byte between the two codes: step 5, eCode 50 and hCode 70
    // become 05 32 00 46.
    QByteArray bytes;
    for (const ImageWriter::Reading& r : readings)
        bytes.append(char(r.step)).append(char(r.eCode)).append('\0').append(char(r.hCode));
    return bytes;
}

// The statistics of a recording, from its bytes.
FieldStatistics statisticsOf(const Recording& recording, bool isPublic)
{
    // The figures come from the application's own decoder and statistics, run in this process.
    // Tests that use them check that the program passes the figures on unchanged, not that the
    // formulas are right. The owner is declared first so that it outlives the whole return
    // expression.
    QObject owner;
    return FieldStatistics::of(FieldDataEntry::decode(fieldBytes(recording.readings),
                                                      recording.start.toLocalTime(), isPublic,
                                                      &owner),
                               isPublic);
}

QString isoUtc(const QDateTime& time)
{
    // The conversion comes first because the statistics carry local times: 02:10:42 at UTC+02:00
    // is written as 2026-10-25T00:10:42Z.
    return time.toUTC().toString(Qt::ISODate);
}

QJsonArray parseArray(const QByteArray& json)
{
    // Bad input gives a warning and an empty array, not a failure here. Callers therefore have to
    // check the array's size, which is where a broken output makes the test fail.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        qWarning("not a JSON array: %s", qPrintable(error.errorString()));
    return document.array();
}

// Starts the program under a pseudo-terminal (script(1)), as a person at a terminal runs it; its
// standard output and error arrive together as script's output. The shell that script starts
// becomes the program (exec): script's one child.
void startOnTerminal(QProcess* script, const QString& meter, const QStringList& arguments)
{
    // script takes the command as one string for a shell, so each argument is put in single
    // quotes: folder names made from row names, such as "interrupted-report, Ctrl+C", contain
    // spaces. An argument must not contain a single quote itself.
    QStringList command{QStringLiteral("exec"), QStringLiteral(KORVANE_CLI)};
    for (const QString& word : arguments)
        command << QLatin1Char('\'') + word + QLatin1Char('\'');
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_SIMULATOR"), meter);
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    script->setProcessEnvironment(env);
    // -q keeps script's own start and end messages out of the output, and -e makes script end with
    // the program's exit status, without which the checks for 0 and 130 would say nothing about
    // the program. The typescript file goes to /dev/null because the output is read from the pipe.
    script->start(QStringLiteral("script"),
                  {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                   command.join(' '), QStringLiteral("/dev/null")});
}

// Collects the output into text until it holds wanted; false if it does not within the bound.
bool waitForOutput(QProcess* process, QByteArray* text, const QByteArray& wanted)
{
    // Reading takes the bytes out of the process, so they are gathered in text and the search runs
    // over all of it: the wanted words may arrive split over two reads. What came after them stays
    // in text too, and the caller appends the rest once the process has ended.
    return QTest::qWaitFor(
        [&] {
            *text += process->readAllStandardOutput();
            return text->contains(wanted);
        },
        Bound);
}

// Runs a poppler tool on a PDF and returns its standard output.
QByteArray poppler(const QString& tool, const QStringList& arguments)
{
    // A tool that is not installed, does not finish or rejects the file gives an empty result. The
    // callers' checks for some content then fail, so a damaged PDF cannot pass unnoticed.
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(Bound) || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

} // namespace

// The tests share one image file, written once by initTestCase, and each run of the program is a
// process of its own on it. No test changes that file: those that need other contents save an
// image under another name. Each test, and each row that writes, has its own target folder below
// m_dir, since files left by another test would change the counts and the numbered names.
class KorvaneCliTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // In the order in which the meter lists them, so that index i is also line i of `list` and
    // element i of its JSON.
    QList<Recording> m_recordings;
    // The address at index i belongs to the recording at index i; both lists must keep the same
    // length and order.
    QList<quint32> m_addresses;
    // The path alone is a complete meter setting; tests append options to it, each starting with a
    // comma.
    QString m_image;

    QString folder(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase();
    void saveWritesEveryRecording_data();
    void saveWritesEveryRecording();
    void newOnlySkipsWhatIsSaved();
    void listShowsEveryRecording();
    void unwritableTargets();
    void failedReadFailsTheRun();
    void noMeter_data();
    void noMeter();
    void statsJsonCarriesTheFigures_data();
    void statsJsonCarriesTheFigures();
    void statsOfARecordingWithoutReadings();
    void listJson();
    void reportWritesAPdfPerFieldRecording();
    void reportsOfTheRepeatedHour();
    void progressLineOnATerminal_data();
    void progressLineOnATerminal();
    void interruptCancelsTheSave_data();
    void interruptCancelsTheSave();
    void interruptCancelsEveryRead_data();
    void interruptCancelsEveryRead();
    void listShowsRecordingsWithDamagedStamps();
    void commandLine_data();
    void commandLine();
};

void KorvaneCliTest::initTestCase()
{
    // This has to come before the first conversion to local time in this process, because the
    // expected names and texts are built from local times. tzset makes the C library take up the
    // changed variable.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    QVERIFY(m_dir.isValid());
    m_recordings = sampleRecordings();
    MeterImage image;
    QString error;
    // Writing the recordings also yields their addresses in the image, which the outputs of list
    // and stats are compared with.
    QVERIFY2(MeterFixture::writeRecordings(&image, m_recordings, &error, &m_addresses),
             qPrintable(error));
    m_image = m_dir.filePath(QStringLiteral("meter.bin"));
    QVERIFY2(image.save(m_image, &error), qPrintable(error));
}

void KorvaneCliTest::saveWritesEveryRecording_data()
{
    QTest::addColumn<bool>("isPublic");
    QTest::newRow("occupational meter") << false;
    QTest::newRow("public meter") << true;
}

void KorvaneCliTest::saveWritesEveryRecording()
{
    QFETCH(bool, isPublic);
    // Neither folder exists yet, and for the public meter its parent is missing too: the program
    // has to make the whole path.
    const QString target = folder(isPublic ? "public/new" : "occupational");
    const QString meter = m_image + (isPublic ? ",public" : "");
    const Run saved = run(meter, {QStringLiteral("save"), target});
    QVERIFY2(saved.exitCode == 0, saved.err.constData());
    QCOMPARE(saved.err, QByteArray()); // not a terminal: no progress

    // Names and contents are compared as a whole, so a missing file, an extra one and a wrong byte
    // all fail, and the message then shows the differences.
    const auto expected = ReferenceDecode::files(m_recordings, isPublic);
    const auto actual = filesIn(target);
    QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
    // Standard output names every file written.
    QStringList listed;
    for (const QString& line : saved.outLines())
        listed << QFileInfo(line).fileName();
    // The order of the output is left open here: both sides are compared by name. A file named
    // twice or not at all still fails.
    listed.sort();
    QCOMPARE(listed, QStringList(expected.keys()));
}

void KorvaneCliTest::newOnlySkipsWhatIsSaved()
{
    const QString target = folder(QStringLiteral("nightly"));
    QCOMPARE(run(m_image, {"save", "--new-only", target}).exitCode, 0);
    const auto first = filesIn(target);
    QCOMPARE(first, ReferenceDecode::files(m_recordings, false));

    // Nothing new: nothing written, nothing said.
    const Run again = run(m_image, {"save", "--new-only", target});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QByteArray());
    QCOMPARE(again.err, QByteArray());
    QCOMPARE(filesIn(target), first);

    // A recording with a file missing counts as not saved, and is saved again.
    const QString stem =
        m_recordings[2].start.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The recording at index 2 starts at 09:30:42Z on 24 October, so its files begin with
    // 20261024-113042. Only one of its two files is removed; the other stays in the folder.
    QVERIFY(QFile::remove(QDir(target).filePath(stem + "_data.tsv")));
    const Run repair = run(m_image, {"save", "--new-only", target});
    QCOMPARE(repair.exitCode, 0);
    // Both files are written again, not just the missing one, so that the pair carries the same
    // number. The old _data.csv stays where it is: one file less by the removal and two more by
    // the repair make first.size() + 1.
    QCOMPARE(repair.outLines().size(), 2);
    const auto repaired = filesIn(target);
    QCOMPARE(repaired.size(), first.size() + 1);
    QCOMPARE(repaired.value(stem + "_data_1.csv"), first.value(stem + "_data.csv"));
    QCOMPARE(repaired.value(stem + "_data_1.tsv"), first.value(stem + "_data.tsv"));

    // Without --new-only everything is saved again, under numbered names.
    const Run all = run(m_image, {"save", target});
    QCOMPARE(all.exitCode, 0);
    // The run adds as many files as the first one did and overwrites none, although all plain
    // names are taken by now.
    QCOMPARE(filesIn(target).size(), repaired.size() + first.size());
}

void KorvaneCliTest::listShowsEveryRecording()
{
    QStringList plain, loaded;
    for (int i = 0; i < m_recordings.size(); ++i) {
        const Recording& r = m_recordings[i];
        // The strings are filled in by one call and the address by a second, as eight hexadecimal
        // digits padded with zeros. The first line begins "field  2026-10-25 02:10:42
        // 2026-10-25T00:10:42Z  0x". The second time ends in Z only because the recordings' starts
        // are held in UTC.
        const QString line =
            QStringLiteral("%1  %2  %3  0x%4")
                .arg(r.field ? "field" : "audio",
                     r.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     r.start.toString(Qt::ISODate))
                .arg(m_addresses[i], 8, 16, QLatin1Char('0'));
        plain << line;
        if (r.field) {
            loaded << line + QStringLiteral("  %1 readings").arg(r.readings.size());
        } else {
            // From 1500 codes on, 1500 of them do not count towards the length; a shorter
            // recording counts whole. At 7000 a second, 12000 codes give 10500 / 7000 = "1.500 s"
            // and 800 codes give "0.114 s". The samples hold one recording on each side of that
            // border.
            const int samples = r.codes.size() >= 1500 ? r.codes.size() - 1500 : r.codes.size();
            loaded << line + QStringLiteral("  %1 s").arg(samples / 7000.0, 0, 'f', 3);
        }
    }
    const Run list = run(m_image, {"list"});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.outLines(), plain);
    const Run withSizes = run(m_image, {"list", "--load"});
    QCOMPARE(withSizes.exitCode, 0);
    QCOMPARE(withSizes.outLines(), loaded);
}

void KorvaneCliTest::unwritableTargets()
{
    // Below a regular file no folder can be made, whoever runs the program.
    QFile plain(folder(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Run below = run(m_image, {"save", folder(QStringLiteral("plain/target"))});
    QCOMPARE(below.exitCode, 1);
    // One line for the whole run, although none of the six recordings could be saved.
    QCOMPARE(below.errLines().size(), 1);
    QVERIFY2(below.err.startsWith("korvane-cli: "), below.err.constData());
    QCOMPARE(below.out, QByteArray());

    // A disk that fills up, as a file size limit of the process: the small files are written
    // whole, the large ones not at all, and the run fails.
    const QString target = folder(QStringLiteral("full"));
    // The limit holds for each file, not for the folder, and counts blocks of 512 bytes as POSIX
    // has it: 64 of them are 32 KiB. A write beyond it would normally end the process with
    // SIGXFSZ. Because the shell ignores that signal, and ignored signals stay ignored across
    // exec, the write fails with an error that the program can report.
    const Run full = run(
        m_image, {"save", target}, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 64 && exec \"$0\" \"$@\"")});
    QCOMPARE(full.exitCode, 1);
    QCOMPARE(full.errLines().size(), 1);
    QVERIFY2(full.err.contains("File too large"), full.err.constData());
    const auto expected = ReferenceDecode::files(m_recordings, false);
    const auto actual = filesIn(target);
    // The sample has files on both sides of the limit. Were all of them small or all of them
    // large, this part would no longer test a run that fails halfway.
    QVERIFY(!actual.isEmpty());
    QVERIFY(actual.size() < expected.size());
    // Each file present must have its full expected content. One that was cut off at the limit
    // would fail here, as would a left-over under an unexpected name that holds any data.
    for (auto it = actual.begin(); it != actual.end(); ++it)
        QVERIFY2(expected.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(full.outLines().size(), actual.size());
}

void KorvaneCliTest::failedReadFailsTheRun()
{
    // The exchanges that the handshake and the catalogue take for this image, counted on the
    // same virtual meter in this process.
    MeterImage image;
    QString error;
    QVERIFY2(MeterImage::load(m_image, &image, &error), qPrintable(error));
    // The count is measured and not written down as a number, because it changes with the image
    // and with the way the catalogue is read.
    int catalogue = -1;
    {
        // The newest recording must not grow while the exchanges are counted, so that the count
        // depends on the image alone.
        SimulatorOptions options;
        options.live = false;
        SimulatedTransport<KorvaneDevice> device(std::make_unique<VirtualMeter>(image, options));
        device.start();
        QVERIFY(QTest::qWaitFor([&] { return device.hasAllHeaders(); }, Bound));
        catalogue = MeterFixture::completedExchanges(&device);
    }
    // Carries out the deletions that the device's end may have posted with deleteLater, instead of
    // leaving them to a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The link breaks in the middle of the first recording's read. (A meter that falls silent
    // instead ends each read by the link's time-out, seconds later: the folder export's test.)
    const QString target = folder(QStringLiteral("broken"));
    // Had the catalogue taken 40 exchanges, the setting would be error-after=42: the list is read
    // completely and the break falls into the first recording. A smaller number would break the
    // catalogue instead, and the message checked below, which names a recording, would not come.
    const Run broken =
        run(m_image + QStringLiteral(",error-after=%1").arg(catalogue + 2), {"save", target});
    QCOMPARE(broken.exitCode, 1);
    QCOMPARE(broken.errLines().size(), 1);
    QVERIFY2(broken.err.startsWith("korvane-cli: Could not save the field recording of " +
                                   m_recordings[0]
                                       .start.toLocalTime()
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                       .toLatin1()),
             broken.err.constData());
    // Nothing of the recording that was cut off may remain, not even the part that had been read.
    QVERIFY(filesIn(target).isEmpty());
    QCOMPARE(broken.out, QByteArray());
}

void KorvaneCliTest::noMeter_data()
{
    // The rows tell two statuses apart: 3 when no meter, or not the one asked for, answered in
    // time, and 5 when a meter answered but its list of recordings could not be read.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("silent meter") << QStringLiteral(",stall") << QStringList{"--timeout", "1"} << 3
                                  << QStringLiteral("korvane-cli: no meter answered within 1 s");
    // A walk that fails is said as soon as it fails, also when the caller waits for ever.
    QTest::newRow("list of recordings not read")
        << QStringLiteral(",stall-after=10") << QStringList{"--timeout", "0"} << 5
        << QStringLiteral("korvane-cli: the meter did not answer as expected while its list of "
                          "recordings was read; it may be malfunctioning (restart it and try "
                          "again)");
    // The one meter attached is asked who it is, and is not the one asked for.
    QTest::newRow("another meter asked for")
        << QString() << QStringList{"--meter", "1234567", "--timeout", "2"} << 3
        << QStringLiteral("korvane-cli: meter 1234567 did not answer within 2 s; attached:\n"
                          "  4711023 (virtual)");
}

void KorvaneCliTest::noMeter()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run silent = run(m_image + setting, QStringList{"list"} + arguments);
    QCOMPARE(silent.exitCode, exitCode);
    // Compared whole and line by line, not by the beginning as in commandLine: the last row's
    // message has two lines, and the second names the meter that is attached.
    QCOMPARE(silent.errLines(), message.split(QLatin1Char('\n')));
    QCOMPARE(silent.out, QByteArray());
}

void KorvaneCliTest::statsJsonCarriesTheFigures_data()
{
    QTest::addColumn<bool>("isPublic");
    QTest::newRow("occupational meter") << false;
    QTest::newRow("public meter") << true;
}

void KorvaneCliTest::statsJsonCarriesTheFigures()
{
    QFETCH(bool, isPublic);
    const QString meter = m_image + (isPublic ? ",public" : "");
    const Run stats = run(meter, {"stats", "--json"});
    QVERIFY2(stats.exitCode == 0, stats.err.constData());
    const QJsonArray array = parseArray(stats.out);

    // QJsonObject gives its keys in alphabetical order, so a new key has to be entered here at its
    // place in the alphabet. The comparison is exact: an additional key in the output fails as
    // well.
    const QStringList keys{"address",
                           "duration_s",
                           "limit",
                           "max_six_min_avg",
                           "mean",
                           "peak",
                           "peak_e",
                           "peak_h",
                           "readings",
                           "seconds_above_limit",
                           "seconds_in_alarm",
                           "start"};
    QStringList headings; // of the text form, in the same order
    // Audio recordings have no element in the array, so its position runs apart from i: the
    // recordings 0, 2, 4 and 5 are the elements 0, 1, 2 and 3. The address is still looked up with
    // i.
    int next = 0;
    for (int i = 0; i < m_recordings.size(); ++i) {
        const Recording& r = m_recordings[i];
        if (!r.field)
            continue;
        QVERIFY2(next < array.size(), "a field recording is missing");
        const QJsonObject o = array.at(next++).toObject();
        QCOMPARE(o.keys(), keys);
        const FieldStatistics s = statisticsOf(r, isPublic);
        const QString address = QStringLiteral("0x%1").arg(m_addresses[i], 8, 16, QChar('0'));
        QCOMPARE(o.value("start").toString(), isoUtc(r.start));
        QCOMPARE(o.value("address").toString(), address);
        QCOMPARE(o.value("limit").toString(), isPublic ? "public" : "occupational");
        QCOMPARE(o.value("readings").toInt(), r.readings.size());
        // JSON knows one kind of number, so the whole seconds are compared as doubles, which hold
        // them exactly up to 2^53.
        QCOMPARE(o.value("duration_s").toDouble(), double(s.durationSeconds));
        QCOMPARE(o.value("mean").toDouble(), s.mean); // full precision: equal doubles
        const QList<QPair<const char*, FieldStatistics::Extreme>> extremes{
            {"peak", s.peak},
            {"peak_e", s.peakE},
            {"peak_h", s.peakH},
            {"max_six_min_avg", s.maxSixMinAvg}};
        for (const auto& extreme : extremes) {
            const QJsonObject e = o.value(extreme.first).toObject();
            QCOMPARE(e.keys(), (QStringList{"time", "value"}));
            QCOMPARE(e.value("value").toDouble(), extreme.second.value);
            QCOMPARE(e.value("time").toString(), isoUtc(extreme.second.time));
        }
        QCOMPARE(o.value("seconds_above_limit").toDouble(), double(s.secondsAboveLimit));
        const QJsonArray inAlarm = o.value("seconds_in_alarm").toArray();
        QCOMPARE(inAlarm.size(), 4);
        qint64 total = 0;
        for (int state = 0; state < 4; ++state) {
            QCOMPARE(inAlarm.at(state).toDouble(), double(s.secondsInAlarm[size_t(state)]));
            total += s.secondsInAlarm[size_t(state)];
        }
        // The four alarm states share out the recording's time without gap or overlap: each second
        // counts for exactly one of them. A state added or left out would show here.
        QCOMPARE(total, s.durationSeconds);
        headings << QStringLiteral("field  %1  %2  %3  %4")
                        .arg(r.start.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"), isoUtc(r.start),
                             address, isPublic ? "public" : "occupational");
    }
    // The loop above fails on a missing object; this fails on one too many.
    QCOMPARE(array.size(), next);

    const Run text = run(meter, {"stats"});
    QCOMPARE(text.exitCode, 0);
    QStringList shown;
    // Only the heading of each block starts with "field" and two spaces. The lines with figures
    // are passed over here, since the JSON form has checked the values.
    for (const QString& line : text.outLines()) {
        if (line.startsWith("field  "))
            shown << line;
    }
    QCOMPARE(shown, headings);
}

void KorvaneCliTest::statsOfARecordingWithoutReadings()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    QVERIFY2(writer.addFieldRecording(utc(11, 4, 14, 0, 42), {}, &error), qPrintable(error));
    const QString path = m_dir.filePath(QStringLiteral("empty.bin"));
    QVERIFY2(image.save(path, &error), qPrintable(error));

    const Run stats = run(path, {"stats", "--json"});
    QVERIFY2(stats.exitCode == 0, stats.err.constData());
    const QJsonArray array = parseArray(stats.out);
    QCOMPARE(array.size(), 1);
    const QJsonObject o = array.at(0).toObject();
    // With -1 as the fallback, a missing key is told from a true count of 0.
    QCOMPARE(o.value("readings").toInt(-1), 0);
    QCOMPARE(o.value("start").toString(), QStringLiteral("2026-11-04T14:00:42Z"));
    QCOMPARE(o.value("limit").toString(), QStringLiteral("occupational"));
    // The keys stay, with null as their value. A script finds the same twelve keys for each
    // recording, and no zero can be taken for a measured mean or duration.
    for (const char* key : {"duration_s", "peak", "peak_e", "peak_h", "max_six_min_avg", "mean",
                            "seconds_above_limit", "seconds_in_alarm"})
        QVERIFY2(o.contains(key) && o.value(key).isNull(), key);
}

void KorvaneCliTest::listJson()
{
    const Run plain = run(m_image, {"list", "--json"});
    const Run loaded = run(m_image, {"list", "--json", "--load"});
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(loaded.exitCode, 0);
    const QJsonArray listed = parseArray(plain.out);
    const QJsonArray sized = parseArray(loaded.out);
    QCOMPARE(listed.size(), m_recordings.size());
    QCOMPARE(sized.size(), m_recordings.size());
    for (int i = 0; i < m_recordings.size(); ++i) {
        const Recording& r = m_recordings[i];
        QJsonObject expected{
            {"type", r.field ? "field" : "audio"},
            {"start", isoUtc(r.start)},
            {"address", QStringLiteral("0x%1").arg(m_addresses[i], 8, 16, QChar('0'))}};
        // Whole objects are compared, so a plain list that gave a size would fail too. The size is
        // added to the expected object only after this line.
        QCOMPARE(listed.at(i).toObject(), expected);
        if (r.field) {
            expected.insert("readings", r.readings.size());
        } else {
            // The same length as in the text form, but as the unrounded quotient: 800 / 7000.0 and
            // not 0.114.
            const int samples = r.codes.size() >= 1500 ? r.codes.size() - 1500 : r.codes.size();
            expected.insert("audio_seconds", samples / 7000.0);
        }
        QCOMPARE(sized.at(i).toObject(), expected);
    }
}

void KorvaneCliTest::reportWritesAPdfPerFieldRecording()
{
    const QString target = folder(QStringLiteral("reports"));
    const Run report = run(m_image, {"report", target});
    QVERIFY2(report.exitCode == 0, report.err.constData());
    QCOMPARE(report.err, QByteArray());

    QStringList expected;
    for (const Recording& r : m_recordings) {
        if (!r.field)
            continue;
        const QString name =
            r.start.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + "_report.pdf";
        expected << QDir(target).filePath(name);
        const QString path = expected.last();
        // simplified() turns each run of white space into one space, which makes the tool's
        // columns comparable with fixed text. The space after the 1 is part of the check: without
        // it "Pages: 10" would match too.
        const QByteArray info = poppler("pdfinfo", {path}).simplified();
        QVERIFY2(info.contains("Pages: 1 "), info.constData());
        QVERIFY2(info.contains("Page size: 595 x 842 pts (A4)"), info.constData());

        // The figures in the text, as the report shows them: one decimal and a percent sign,
        // times in local time.
        const FieldStatistics s = statisticsOf(r, false);
        // The last "-" sends the text to standard output. Label and value stand in separate
        // columns on the page; simplified() brings them together as "Readings 600".
        const QString text =
            QString::fromUtf8(poppler("pdftotext", {"-layout", path, "-"})).simplified();
        auto percent = [](double v) { return QStringLiteral("%1 %").arg(v, 0, 'f', 1); };
        auto local = [](const QDateTime& t) {
            return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        // The offset belongs to the start of the recording. The newest one begins at 02:10:42 with
        // UTC+02:00, although winter time sets in while it runs. All starts in the sample lie
        // before the change; the other offset is tested in reportsOfTheRepeatedHour.
        const QStringList figures{
            "Field recording report",
            "Occupational exposure limit",
            "Start " + local(r.start) +
                (r.start.toLocalTime().offsetFromUtc() == 3600 ? " UTC+01:00" : " UTC+02:00"),
            QStringLiteral("Readings %1").arg(r.readings.size()),
            "Peak exposure " + percent(s.peak.value) + " " + local(s.peak.time),
            "Peak E-Field " + percent(s.peakE.value) + " " + local(s.peakE.time),
            "Peak H-Field " + percent(s.peakH.value) + " " + local(s.peakH.time),
            "Mean exposure (time-weighted) " + percent(s.mean),
            "Highest six-minute average " + percent(s.maxSixMinAvg.value),
            "State 0 (below 50 %)",
            "100 %"};
        for (const QString& figure : figures)
            QVERIFY2(text.contains(figure), qPrintable(name + " lacks: " + figure));
    }
    // Full paths, in the order in which the meter lists the recordings.
    QCOMPARE(report.outLines(), expected);

    // Again with --new-only: nothing to do. Without, every report is written again.
    const Run again = run(m_image, {"report", "--new-only", target});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QByteArray());
    // A report is a single file, so removing it frees the name completely: the repair writes it
    // under the plain name again, where save has to take a number for its pair.
    QVERIFY(QFile::remove(expected.at(1)));
    const Run repair = run(m_image, {"report", "--new-only", target});
    QCOMPARE(repair.outLines(), QStringList{expected.at(1)});

    // A disk that fills up: a report is written whole or not at all.
    const QString full = folder(QStringLiteral("reports-full"));
    // As in unwritableTargets, but with 20 blocks of 512 bytes, 10 KiB a file.
    const Run limited = run(
        m_image, {"report", full}, QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 20 && exec \"$0\" \"$@\"")});
    QCOMPARE(limited.exitCode, 1);
    QCOMPARE(limited.errLines().size(), 1);
    QVERIFY2(limited.err.contains("File too large"), limited.err.constData());
    // Hidden files are listed as well, so that a temporary file left behind under a dotted name is
    // found. The folder may also be empty: the loop asks for whole reports, not for a certain
    // number of them.
    for (const QString& name : QDir(full).entryList(QDir::Files | QDir::Hidden)) {
        QVERIFY2(name.endsWith("_report.pdf"), qPrintable(name));
        QVERIFY(!poppler("pdfinfo", {QDir(full).filePath(name)}).isEmpty());
    }
}

// When the clocks go back, two recordings can start at the same local time (00:30Z and 01:30Z
// are both 02:30 in Berlin): each gets a report of its own, under the folder export's rule.
void KorvaneCliTest::reportsOfTheRepeatedHour()
{
    MeterImage image;
    ImageWriter writer(&image);
    QString error;
    // Both recordings get readings made with the same arguments, so that only the start tells them
    // apart. 00:30:42Z is 02:30:42 at UTC+02:00, and 01:30:42Z is 02:30:42 at UTC+01:00.
    for (const QDateTime& start : {utc(10, 25, 0, 30, 42), utc(10, 25, 1, 30, 42)})
        QVERIFY2(writer.addFieldRecording(start, randomReadings(30, 7), &error), qPrintable(error));
    const QString path = m_dir.filePath(QStringLiteral("autumn.bin"));
    QVERIFY2(image.save(path, &error), qPrintable(error));

    const QDir target(folder(QStringLiteral("autumn")));
    const Run report = run(path, {"report", target.path()});
    QVERIFY2(report.exitCode == 0, report.err.constData());
    const QStringList names{"20261025-023042_report.pdf", "20261025-023042_report_1.pdf"};
    QCOMPARE(target.entryList(QDir::Files), names);
    QCOMPARE(report.outLines(),
             QStringList({target.filePath(names.at(0)), target.filePath(names.at(1))}));
    // The newer recording (listed first) has the plain name.
    const QString text =
        QString::fromUtf8(poppler("pdftotext", {"-layout", target.filePath(names.at(0)), "-"}));
    // The local time is the same in both reports; the offset is what shows that this one belongs
    // to the later recording.
    QVERIFY2(text.contains("UTC+01:00"), qPrintable(text));

    // The second run has to recognise the plain and the numbered file as the reports of two
    // different recordings. If it matched by the local time alone and wanted the plain name for
    // both, a third file would appear.
    const Run again = run(path, {"report", "--new-only", target.path()});
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.out, QByteArray());
    QCOMPARE(target.entryList(QDir::Files), names);
}

void KorvaneCliTest::progressLineOnATerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("shown");
    QTest::newRow("terminal") << QStringList() << true;
    QTest::newRow("terminal, --quiet") << QStringList{"--quiet"} << false;
}

// Under a pseudo-terminal (script(1)) the progress line is drawn on standard error and rewritten
// in place; with --quiet it is not. (Without a terminal there is none: saveWritesEveryRecording.)
void KorvaneCliTest::progressLineOnATerminal()
{
    QFETCH(QStringList, options);
    QFETCH(bool, shown);
    const QString target = folder(shown ? "terminal" : "terminal-quiet");
    QProcess script;
    startOnTerminal(&script, m_image + QStringLiteral(",delay=1"),
                    QStringList{QStringLiteral("save"), target} + options);
    QVERIFY(script.waitForFinished(Bound));
    const QString text = QString::fromLocal8Bit(script.readAllStandardOutput());
    QVERIFY2(script.exitCode() == 0, qPrintable(text));
    QCOMPARE(filesIn(target), ReferenceDecode::files(m_recordings, false));

    // A drawn line starts with a carriage return and ends with the sequence that erases the rest
    // of the terminal line, as in "recording 2 of 6  45 %  3.1 KB of 6.9 KB" between the two. The
    // time left is optional. The capture drops both control parts, and the total of 6 is the
    // number of sample recordings.
    const QRegularExpression line(
        QStringLiteral("\r(recording [1-6] of 6  \\d{1,3} %  [\\d.]+ [KM]?B "
                       "of [\\d.]+ [KM]?B(  [^\\r\\e]* left)?)\\e\\[K"));
    QStringList lines;
    for (auto it = line.globalMatch(text); it.hasNext();)
        lines << it.next().captured(1);
    if (!shown) {
        QVERIFY2(!text.contains(QLatin1String("recording")), qPrintable(text));
        return;
    }
    // At least as many lines as there are recordings, and the last one complete: a line that
    // stopped short of 100 % would leave a finished run looking unfinished.
    QVERIFY2(lines.size() >= 6, qPrintable(text));
    QVERIFY2(lines.last().startsWith(QLatin1String("recording 6 of 6  100 %")),
             qPrintable(lines.last()));
    // The line is cleared before the list of files.
    QVERIFY(text.contains(QStringLiteral("\r\033[K") + QDir::toNativeSeparators(target)));
}

void KorvaneCliTest::interruptCancelsTheSave_data()
{
    // Status 130 is 128 + 2, what a shell reports for a process ended by SIGINT. The program gives
    // it for SIGTERM too, not 143, so a caller sees one status for a cancelled run. In the last
    // row 0 means that the save went through to its end.
    QTest::addColumn<QList<int>>("signalNumbers");
    QTest::addColumn<bool>("ignoredByTheCaller"); // started with SIGHUP and SIGINT ignored
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+C") << QList<int>{SIGINT} << false << 130;
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << false << 130;
    // nohup; a shell's background job, which a Ctrl+C meant for the foreground must not stop.
    QTest::newRow("SIGHUP and Ctrl+C, ignored by the caller")
        << QList<int>{SIGHUP, SIGINT} << true << 0;
}

// Interrupted while it saves, the program ends the read under way, leaves only whole files (the
// ones it names) and ends with status 130. Signals that it was started with ignored stay
// ignored: the save goes on to its end.
void KorvaneCliTest::interruptCancelsTheSave()
{
    QFETCH(QList<int>, signalNumbers);
    QFETCH(bool, ignoredByTheCaller);
    QFETCH(int, status);
    // Each row gets a folder of its own: the test waits for files to appear, and those of an
    // earlier row would end that wait at once.
    const QString target = folder(QStringLiteral("interrupted-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(target));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The slowed meter leaves time between the first recording's files and the end of the run. The
    // two checks for a run that ended too soon fail if that time becomes too short.
    env.insert(QStringLiteral("KORVANE_SIMULATOR"), m_image + QStringLiteral(",delay=5"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    process.setProcessEnvironment(env);
    // An ignored signal stays ignored across exec.
    const QString ignoring = ignoredByTheCaller ? QStringLiteral("trap '' HUP INT && ") : QString();
    // exec puts the program in the place of the shell. The process id known here is then the
    // program's own, and the signal reaches it and not a shell waiting for it.
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), ignoring + QStringLiteral("exec \"$0\" \"$@\""),
                   QStringLiteral(KORVANE_CLI), QStringLiteral("save"), target});
    QVERIFY(process.waitForStarted(Bound));
    // Interrupted once the first recording's files are there, while the next one is read.
    const auto expected = ReferenceDecode::files(m_recordings, false);
    const QDir dir(target);
    QVERIFY(QTest::qWaitFor([&] { return dir.entryList(QDir::Files).size() >= 2; }, Bound));
    QVERIFY2(dir.entryList(QDir::Files).size() < expected.size(), "the run ended too soon");
    for (const int signalNumber : signalNumbers)
        QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    QVERIFY(process.waitForFinished(Bound));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // QProcess reports a process that a signal killed as crashed. A normal exit shows that the
    // program dealt with the signal itself and chose its status.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == status, qPrintable(err));

    const auto actual = filesIn(target);
    if (status == 0) {
        QVERIFY2(actual == expected, qPrintable(differences(actual, expected)));
        return;
    }
    QVERIFY(!actual.isEmpty());
    QVERIFY2(actual.size() < expected.size(), "the run ended before the interruption");
    for (auto it = actual.begin(); it != actual.end(); ++it)
        QVERIFY2(expected.value(it.key()) == it.value(), qPrintable(it.key()));
    // The names printed must be exactly the files on the disk, also after a cancelled run: the
    // caller learns from them what was saved.
    QStringList listed;
    for (const QString& line :
         QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        listed << QFileInfo(line).fileName();
    listed.sort();
    QCOMPARE(listed, QStringList(actual.keys()));
    QVERIFY2(err.startsWith(QLatin1String("korvane-cli: cancelled;")), qPrintable(err));
}

void KorvaneCliTest::interruptCancelsEveryRead_data()
{
    // REPORTS is a placeholder: the folder depends on the row's name and is put in by the test.
    // The commands without a folder are left as they are.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("stats, Ctrl+C") << QStringList{"stats"} << int(SIGINT);
    QTest::newRow("stats --json, SIGTERM") << QStringList{"stats", "--json"} << int(SIGTERM);
    QTest::newRow("list --load, Ctrl+C") << QStringList{"list", "--load"} << int(SIGINT);
    QTest::newRow("report, Ctrl+C") << QStringList{"report", "REPORTS"} << int(SIGINT);
    QTest::newRow("report, SIGTERM") << QStringList{"report", "REPORTS"} << int(SIGTERM);
}

// Every command that reads recordings shows which one on a terminal, as save does, and a signal
// ends the read under way at the link: no partial output, only whole files, status 130.
void KorvaneCliTest::interruptCancelsEveryRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, signalNumber);
    const QString target = folder(QStringLiteral("interrupted-%1").arg(QTest::currentDataTag()));
    arguments.replaceInStrings(QStringLiteral("REPORTS"), target);
    QProcess script;
    startOnTerminal(&script, m_image + QStringLiteral(",delay=20"), arguments);
    QByteArray text;
    // Once the second recording is being read, the first has been read whole. That makes the
    // checks below meaningful: there is a finished result to print or to hold back, and a read
    // under way to cancel.
    QVERIFY2(waitForOutput(&script, &text, "\rrecording 2 of "), text.constData());
    // The signal has to go to the program, not to script, whose process id is the one known here.
    // Linux lists the children of a process in this file, and script has just one, because its
    // shell was replaced by the program.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(script.processId()));
    QVERIFY(children.open(QIODevice::ReadOnly));
    const pid_t program = pid_t(children.readAll().trimmed().toLongLong());
    // An empty list, or more than one id in it, converts to 0. The check has to stand before kill,
    // because kill with 0 would signal the whole process group of this test.
    QVERIFY(program > 0);
    QCOMPARE(::kill(program, signalNumber), 0);
    QVERIFY(script.waitForFinished(Bound));
    text += script.readAllStandardOutput();
    QCOMPARE(script.exitCode(), 130);

    // Besides the progress line, only what was read whole is printed (no statistics: they
    // come at the end), then the one-line reason.
    QString said = QString::fromLocal8Bit(text);
    // Takes out each drawing of the progress line, from its carriage return to the erase sequence.
    // What remains is what the program printed as lines.
    said.remove(QRegularExpression(QStringLiteral("\r[^\r\n]*\e\\[K")));
    // The terminal turns each line feed into carriage return and line feed, so either of them
    // separates lines, and the empty pieces between are dropped.
    QStringList lines =
        said.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    // takeLast also removes the reason from the list, so that from here on lines holds the
    // command's results alone. The test for an empty list has to come first, since there would be
    // nothing to take.
    QVERIFY2(!lines.isEmpty() &&
                 lines.takeLast().startsWith(QLatin1String("korvane-cli: cancelled")),
             qPrintable(said));
    if (arguments.first() == QLatin1String("stats"))
        QVERIFY2(lines.isEmpty(), qPrintable(said));
    if (arguments.first() == QLatin1String("list")) {
        // Each line that was printed must carry its size, such as "  600 readings" or "  1.500 s",
        // and at least one recording must be missing, or the signal came too late to test
        // anything.
        QVERIFY(lines.size() < m_recordings.size());
        for (const QString& line : qAsConst(lines))
            QVERIFY2(
                line.contains(QRegularExpression(QStringLiteral("  (\\d+ readings|[\\d.]+ s)$"))),
                qPrintable(line));
    }
    if (arguments.first() != QLatin1String("report"))
        return;
    // The reports written before the signal are whole and named; the run ended before the last.
    const QStringList written = QDir(target).entryList(QDir::Files | QDir::Hidden);
    // The sample has four field recordings, so a full run would write four reports.
    QVERIFY(written.size() < 4);
    // Together with the look-up in the loop this makes the printed paths and the files on the disk
    // the same set.
    QCOMPARE(lines.size(), written.size());
    for (const QString& name : written) {
        QVERIFY2(name.endsWith(QLatin1String("_report.pdf")), qPrintable(name));
        QVERIFY(!poppler("pdfinfo", {QDir(target).filePath(name)}).isEmpty());
        QVERIFY2(lines.contains(QDir(target).filePath(name)), qPrintable(said));
    }
}

// A dump of a meter in which two field recordings carry a damaged stamp (month 13): the meter
// walks them like the others, and so does the virtual meter that replays the dump, so that the
// list names every recording.
void KorvaneCliTest::listShowsRecordingsWithDamagedStamps()
{
    MeterImage image;
    QString error;
    QVERIFY2(MeterImage::load(m_image, &image, &error), qPrintable(error));
    ImageWriter writer(&image);
    QList<quint32> written = m_addresses;
    for (int i = 0; i < 2; ++i) {
        // Addresses count from 0xF0000000. For a recording at 0xF0000008 the marker is byte 8 of
        // the external memory, the year byte 9 and the month byte 10, hence the offset of 2 below.
        // The month is stored with its decimal digits as hexadecimal ones, so 0x13 is month 13.
        quint32 address = 0;
        QVERIFY2(writer.addFieldRecording(utc(10, 26, 9 + i, 0), randomReadings(20, 7 + i), &error,
                                          &address),
                 qPrintable(error));
        // Header: the marker, then year, month, day, ...
        image.external()[int(address - 0xF0000000u) + 2] = char(0x13);
        // The new addresses go to the end, although these recordings are the newest. This list is
        // therefore not in the meter's order, and both sides are sorted before they are compared.
        written << address;
    }
    QStringList addresses;
    for (const quint32 address : written)
        addresses << QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'));
    const QString path = m_dir.filePath(QStringLiteral("damaged.bin"));
    QVERIFY2(image.save(path, &error), qPrintable(error));

    const Run list = run(path, {"list"});
    QVERIFY2(list.exitCode == 0, list.err.constData());
    QStringList listed;
    // Only the address is compared, as the one thing about a damaged recording that is known for
    // sure here. A line without an address adds an empty string and so fails the comparison.
    const QRegularExpression address(QStringLiteral("\\b0x[0-9a-f]{8}\\b"));
    for (const QString& line : list.outLines())
        listed << address.match(line).captured();
    listed.sort();
    addresses.sort();
    QCOMPARE(listed, addresses);
}

void KorvaneCliTest::commandLine_data()
{
    // The message is the beginning of the one expected line, so a row may leave out the rest, as
    // the negative time-out does. An empty message means that nothing at all may be written to
    // standard error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error; empty: none

    QTest::newRow("no command") << QStringList() << 2 << "korvane-cli: no command given";
    QTest::newRow("unknown command")
        << QStringList{"copy"} << 2 << "korvane-cli: unknown command \"copy\"";
    QTest::newRow("save without folder")
        << QStringList{"save"} << 2 << "korvane-cli: save takes one FOLDER";
    QTest::newRow("save with two folders")
        << QStringList{"save", "a", "b"} << 2 << "korvane-cli: save takes one FOLDER";
    QTest::newRow("list with a folder")
        << QStringList{"list", "a"} << 2 << "korvane-cli: list takes no further arguments";
    QTest::newRow("timeout not a number")
        << QStringList{"list", "--timeout", "soon"} << 2
        << "korvane-cli: --timeout needs a whole number of seconds, not \"soon\"";
    QTest::newRow("negative timeout") << QStringList{"list", "--timeout=-1"} << 2
                                      << "korvane-cli: --timeout needs a whole number";
    // Beyond a day is refused; beyond 2 147 483 s the milliseconds would not fit a timer.
    QTest::newRow("timeout above a day")
        << QStringList{"list", "--timeout", "86401"} << 2
        << "korvane-cli: --timeout takes at most 86400 seconds (a day), not \"86401\"";
    QTest::newRow("timeout beyond a timer's range")
        << QStringList{"list", "--timeout=2147484"} << 2
        << "korvane-cli: --timeout takes at most 86400 seconds";
    // A number that does not fit 32 bits must still be called too large, and not be taken for
    // something that is no number.
    QTest::newRow("timeout beyond an int") << QStringList{"list", "--timeout=99999999999"} << 2
                                           << "korvane-cli: --timeout takes at most 86400 seconds";
    QTest::newRow("new-only with list")
        << QStringList{"list", "--new-only"} << 2
        << "korvane-cli: --new-only applies to save, report and archive save only";
    QTest::newRow("json with save")
        << QStringList{"save", "x", "--json"} << 2
        << "korvane-cli: --json applies to meters, list, stats and archive import, list, stats, "
           "history and verify only";
    QTest::newRow("meters with a folder")
        << QStringList{"meters", "a"} << 2 << "korvane-cli: meters takes no further arguments";
    QTest::newRow("meter that is no barcode")
        << QStringList{"list", "--meter", "blue"} << 2
        << "korvane-cli: --meter needs a barcode, not \"blue\"";
    // 16777216 is 2^24, one more than the largest number that fits 24 bits, so this row tests the
    // border itself.
    QTest::newRow("meter beyond 24 bits")
        << QStringList{"stats", "--meter", "16777216"} << 2
        << "korvane-cli: --meter needs a barcode, not \"16777216\"";
    QTest::newRow("meter with an archive copy")
        << QStringList{"archive", "import", "--from", "/tmp/a.sqlite", "--meter", "4711023"} << 2
        << "korvane-cli: --meter chooses the meter to read: it does not go with --from";
    QTest::newRow("meter with archive annotate")
        << QStringList{"archive", "annotate", "abc", "--site", "x", "--meter", "4711023"} << 2
        << "korvane-cli: --meter applies to list, save, stats, report and archive import, list, "
           "save, stats, report and verify only";
    QTest::newRow("report without folder")
        << QStringList{"report"} << 2 << "korvane-cli: report takes one FOLDER";
    QTest::newRow("stats with a folder")
        << QStringList{"stats", "a"} << 2 << "korvane-cli: stats takes no further arguments";
    QTest::newRow("load with save")
        << QStringList{"save", "x", "--load"} << 2 << "korvane-cli: --load applies to list only";
    QTest::newRow("unknown option")
        << QStringList{"list", "--fast"} << 2 << "korvane-cli: Unknown option 'fast'.";
    // The complaint is about the command, not the option: --verbose was accepted, also in front of
    // the command.
    QTest::newRow("verbose is an option of its own")
        << QStringList{"--verbose", "copy"} << 2 << "korvane-cli: unknown command \"copy\"";
    QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << QString();
}

void KorvaneCliTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // Each row runs with a working meter setting, so that an error comes from the command line and
    // not from a missing meter.
    const Run result = run(m_image, arguments);
    QCOMPARE(result.exitCode, exitCode);
    if (message.isEmpty()) {
        QCOMPARE(result.err, QByteArray());
    } else {
        // A bad command line gives one line of explanation and leaves standard output empty, so
        // that a script reading the output gets nothing it could take for a result.
        QCOMPARE(result.errLines().size(), 1);
        QVERIFY2(result.errLines().first().startsWith(message), result.err.constData());
        QCOMPARE(result.out, QByteArray());
    }
    if (arguments == QStringList{"--help"}) {
        QVERIFY(result.out.contains("save FOLDER"));
        QVERIFY(result.out.contains("report FOLDER"));
        QVERIFY(result.out.contains("--new-only"));
        QVERIFY(result.out.contains("Exit status"));
    }
    // The expected version comes from the build's own header, joined to the name at compile time,
    // so a new version needs no change here.
    if (arguments == QStringList{"--version"})
        QVERIFY2(result.out.startsWith("korvane-cli " KORVANE_VERSION), result.out.constData());
}

// This process paints nothing and needs no display: the program runs as a process of its own, and
// the PDFs are examined by outside tools. An event loop is still needed for the processes and for
// the meter in failedReadFailsTheRun.
QTEST_GUILESS_MAIN(KorvaneCliTest)
#include "tst_korvanecli.moc"

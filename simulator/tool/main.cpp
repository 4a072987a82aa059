// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-image: makes and inspects images of the meter's external memory for the virtual meter.
//
//   korvane-image demo OUT [--now TIME]   writes the demo meter's image
//   korvane-image info IMAGE              lists the recordings an image holds
//   korvane-image build DESCRIPTION OUT   builds an image from a text description
//   korvane-image serve-hidraw IMAGE|demo [OPTIONS] -- COMMAND   serves an emulated hidraw meter
//
// A description holds one recording per line; '#' starts a comment, blank lines are skipped:
//   field 2024-05-01T09:12:00Z 0:30:40 1:31:41 2:29:40*100
//   audio 2024-05-01T10:00:00Z 7f8081 7f*7000
// A field reading is STEP:E:H (decimal; *N repeats it N times); audio is hexadecimal codes, or one
// code with *N. Times are ISO 8601; without a zone they are UTC.

#include "BcdStamp.h"
#include "ConsoleOutput.h"
#include "DemoMeter.h"
#include "ImageScanner.h"
#include "ImageWriter.h"
#include "MeterImage.h"
#ifdef KORVANE_HAVE_HIDRAW
#include "ServeHidraw.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

// Makes, lists and builds images of a meter's external memory from the command line. main() hands
// serve-hidraw over before any option parsing and dispatches the other commands itself: demo saves
// a generated image, info loads one and prints the recordings that the scanner finds, and build
// feeds a text description line by line to an ImageWriter and saves the result. The parse helpers
// report failure by returning false; main() prints the message with fail() and exits with 1.
QTextStream& out()
{
    static QTextStream stream(stdout);
    stream.setCodec("UTF-8");
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    stream.setCodec("UTF-8");
    return stream;
}

int fail(const QString& message)
{
    err() << "korvane-image: " << message << Qt::endl;
    return 1;
}

bool parseTime(const QString& text, QDateTime* time)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return false;
    // A text without a zone is parsed as local time. setTimeSpec() keeps the clock digits and
    // changes only their zone, so 09:12 stays 09:12 UTC whatever the computer's zone; toUTC()
    // alone would shift it. A time with an offset skips this: 11:12+02:00 becomes 09:12 UTC.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed.setTimeSpec(Qt::UTC);
    *time = parsed.toUTC();
    return true;
}

// Splits at the first '*': "7f*7000" gives "7f" and 7000, a token without a star gives itself and
// 1. The outputs are overwritten even when the result is false, so callers use them only after
// true.
bool parseRepeat(const QString& token, QString* item, int* count)
{
    const int star = token.indexOf(QLatin1Char('*'));
    *item = star < 0 ? token : token.left(star);
    *count = 1;
    if (star < 0)
        return true;
    bool ok = false;
    *count = token.mid(star + 1).toInt(&ok);
    // The cap is 4,194,304, so that a mistyped count in one token cannot ask for an enormous
    // block. An empty count, 0 and a second star as in "7f*2*3" fail as well.
    return ok && *count >= 1 && *count <= 4 * 1024 * 1024;
}

// Appends to *readings. When a token is wrong the readings before it stay in the vector, so the
// caller must not use it after false.
bool parseFieldTokens(const QStringList& tokens, QVector<ImageWriter::Reading>* readings,
                      QString* error)
{
    for (const QString& token : tokens) {
        QString item;
        int count = 0;
        // A bad repeat gives an empty list, which fails the size test below and so ends in the
        // same message as a wrong number of parts.
        const QStringList parts =
            parseRepeat(token, &item, &count) ? item.split(QLatin1Char(':')) : QStringList();
        bool ok[3] = {false, false, false};
        if (parts.size() == 3) {
            ImageWriter::Reading reading;
            reading.step = parts.at(0).toInt(&ok[0]);
            reading.eCode = parts.at(1).toInt(&ok[1]);
            reading.hCode = parts.at(2).toInt(&ok[2]);
            if (ok[0] && ok[1] && ok[2]) {
                // Inserting at the end appends count copies: "2:29:40*100" adds 100 readings with
                // step 2, E 29 and H 40.
                readings->insert(readings->size(), count, reading);
                continue;
            }
        }
        *error = QStringLiteral("'%1' is not a field reading STEP:E:H (optionally *N).").arg(token);
        return false;
    }
    return true;
}

bool parseAudioTokens(const QStringList& tokens, QByteArray* codes, QString* error)
{
    // Whole pairs only. The check has to come before fromHex(), which skips characters that are
    // not hexadecimal digits and would turn a typing error into other codes.
    static const QRegularExpression hexDigits(QStringLiteral("^([0-9a-fA-F]{2})+$"));
    for (const QString& token : tokens) {
        QString item;
        int count = 0;
        if (parseRepeat(token, &item, &count) && hexDigits.match(item).hasMatch()) {
            const QByteArray bytes = QByteArray::fromHex(item.toLatin1());
            // Several codes cannot be repeated: "7f8081" gives three bytes and "7f*7000" gives
            // 7000, but "7f80*2" is refused.
            if (count == 1 || bytes.size() == 1) {
                codes->append(count == 1 ? bytes : QByteArray(count, bytes.at(0)));
                continue;
            }
        }
        *error =
            QStringLiteral("'%1' is not audio: hexadecimal codes, or one code with *N.").arg(token);
        return false;
    }
    return true;
}

// Stops at the first wrong line. Recordings added before it remain in *image, so the image is
// complete only when the result is true.
bool buildImage(const QString& specPath, MeterImage* image, QString* error)
{
    QFile file(specPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Cannot read '%1': %2.").arg(specPath, file.errorString());
        return false;
    }
    ImageWriter writer(image);
    QTextStream stream(&file);
    int lineNumber = 0;
    while (!stream.atEnd()) {
        // Blank and comment lines count too, so that the number in a message is the one an editor
        // shows.
        ++lineNumber;
        QString line = stream.readLine();
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        const QStringList tokens = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            continue;
        const QString where = QStringLiteral("%1 line %2: ").arg(specPath).arg(lineNumber);
        const QString kind = tokens.at(0);
        if (kind != QLatin1String("field") && kind != QLatin1String("audio")) {
            *error = where +
                     QStringLiteral("a line starts with 'field' or 'audio', not '%1'.").arg(kind);
            return false;
        }
        QDateTime start;
        if (tokens.size() < 2 || !parseTime(tokens.at(1), &start)) {
            *error = where + QStringLiteral("the recording needs a start time such as "
                                            "2024-05-01T09:12:00Z.");
            return false;
        }
        // May be empty. The parsers accept an empty list, so the writer decides about a recording
        // without values.
        const QStringList values = tokens.mid(2);
        QString problem;
        bool ok = false;
        if (kind == QLatin1String("field")) {
            QVector<ImageWriter::Reading> readings;
            // The writer runs only once all tokens of the line have parsed, so a wrong token adds
            // no partial recording. Whichever step fails leaves its reason in problem.
            ok = parseFieldTokens(values, &readings, &problem) &&
                 writer.addFieldRecording(start, readings, &problem);
        } else {
            QByteArray codes;
            ok = parseAudioTokens(values, &codes, &problem) &&
                 writer.addAudioRecording(start, codes, &problem);
        }
        if (!ok) {
            *error = where + problem;
            return false;
        }
    }
    return true;
}

// The start in the column's width; a stamp that is no valid time as its bytes.
QString startText(const ImageScanner::Recording& recording)
{
    const QDateTime start = recording.start();
    if (start.isValid())
        return start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // "stamp " has 6 characters and the hexadecimal text is padded on the right to 13, which makes
    // the 19 of a formatted time.
    return QStringLiteral("stamp %1").arg(QString::fromLatin1(recording.stamp().toHex()), -13);
}

void printInfo(const QString& path, const MeterImage& image)
{
    const QVector<ImageScanner::Recording> recordings = ImageScanner::scan(image);
    out() << path << ": " << recordings.size() << " recording(s)" << Qt::endl;
    if (recordings.isEmpty())
        return;
    out() << "kind   address     start (UTC)          length" << Qt::endl;
    for (const ImageScanner::Recording& recording : recordings) {
        const QByteArray data = ImageScanner::data(image, recording);
        QString length;
        if (recording.kind == ImageScanner::Field) {
            qint64 seconds = 0;
            // Four bytes make one reading and the first holds its seconds. The bound takes whole
            // readings only: 10 bytes give i = 0 and 4, and the last 2 are left out, as in size()
            // / 4 below. uchar keeps a value such as 200 from counting as -56 where char is
            // signed.
            for (int i = 0; i + 3 < data.size(); i += 4)
                seconds += uchar(data.at(i));
            length = QStringLiteral("%1 readings, %2 s").arg(data.size() / 4).arg(seconds);
        } else {
            // One byte is one sample, at 7000 a second: 3500 bytes print as 0.5 s.
            length = QStringLiteral("%1 samples, %2 s")
                         .arg(data.size())
                         .arg(data.size() / 7000.0, 0, 'f', 1);
        }
        // The padding matches the heading's columns: 7 characters for the kind, 10 and 2 spaces
        // for the address, 19 and 2 for the start.
        out() << (recording.kind == ImageScanner::Field ? "field  " : "audio  ")
              << QStringLiteral("0x%1").arg(recording.address, 8, 16, QLatin1Char('0')) << "  "
              << startText(recording) << "  " << length << Qt::endl;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    ConsoleOutput::useUtf8();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-image"));
#ifdef KORVANE_HAVE_HIDRAW
    // Its own command line: everything after "--" belongs to the command it runs.
    if (argc > 1 && qstrcmp(argv[1], "serve-hidraw") == 0)
        return serveHidraw(app.arguments().mid(2));
#endif

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes and inspects images of the meter's external memory for the virtual "
                       "meter (KORVANE_SIMULATOR).\n\n"
                       "  demo OUT               write the demo meter's image to OUT\n"
                       "  info IMAGE             list the recordings in IMAGE\n"
                       "  build DESCRIPTION OUT  build an image from the text file DESCRIPTION\n"
#ifdef KORVANE_HAVE_HIDRAW
                       "  serve-hidraw IMAGE|demo [OPTIONS] -- COMMAND\n"
                       "                         run COMMAND with the meter as an emulated USB "
                       "device\n"
                       "                         (/dev/hidraw0); see serve-hidraw --help\n"
#endif
                       "\n"
                       "A description has one recording per line ('#' starts a comment):\n"
                       "  field 2024-05-01T09:12:00Z 0:30:40 1:31:41 2:29:40*100\n"
                       "  audio 2024-05-01T10:00:00Z 7f8081 7f*7000\n"
                       "Field readings are STEP:E:H in decimal, *N repeats one; audio is "
                       "hexadecimal codes, or one code with *N."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("demo, info or build."));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("The command's files."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption nowOption(
        QStringLiteral("now"),
        QStringLiteral("For demo: the time the image is made at (ISO 8601)."),
        QStringLiteral("time"));
    parser.addOption(nowOption);
    ConsoleOutput::process(parser, app.arguments());

    // The command itself is the first argument, so a size of 2 below means one file. value(0)
    // gives an empty string when there are no arguments, where at(0) would be out of range.
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    QString error;

    if (command == QLatin1String("demo")) {
        if (args.size() != 2)
            return fail(QStringLiteral("usage: korvane-image demo OUT [--now TIME]"));
        QDateTime now = QDateTime::currentDateTimeUtc();
        if (parser.isSet(nowOption) && !parseTime(parser.value(nowOption), &now))
            return fail(QStringLiteral("'%1' is not a time such as 2024-05-01T12:00:00Z.")
                            .arg(parser.value(nowOption)));
        if (!DemoMeter::build(now).save(args.at(1), &error))
            return fail(error);
        out() << "Wrote the demo image to " << args.at(1) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("info")) {
        if (args.size() != 2)
            return fail(QStringLiteral("usage: korvane-image info IMAGE"));
        MeterImage image;
        if (!MeterImage::load(args.at(1), &image, &error))
            return fail(error);
        printInfo(args.at(1), image);
        return 0;
    }
    if (command == QLatin1String("build")) {
        if (args.size() != 3)
            return fail(QStringLiteral("usage: korvane-image build DESCRIPTION OUT"));
        MeterImage image;
        // The || saves only an image whose whole description was accepted, so a wrong line leaves
        // an existing OUT as it was.
        if (!buildImage(args.at(1), &image, &error) || !image.save(args.at(2), &error))
            return fail(error);
        out() << "Wrote " << args.at(2) << Qt::endl;
        return 0;
    }
    if (command.isEmpty())
        return fail(QStringLiteral("no command given; see --help."));
    return fail(QStringLiteral("unknown command '%1'; the commands are demo, info and build.")
                    .arg(command));
}

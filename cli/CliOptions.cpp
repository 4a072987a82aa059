#include "CliOptions.h"

#include "ConsoleOutput.h"

#include <QCommandLineParser>

namespace {

const char* const Description =
    "Lists the recordings held in a Korvane meter, or saves them all into a folder, as the\n"
    "desktop program's Export does: each field recording as yyyyMMdd-HHmmss_data.csv and .tsv,\n"
    "each audio recording as yyyyMMdd-HHmmss_audio.wav, named after its local start time.\n"
    "\n"
    "Commands:\n"
    "  list          one line per recording, newest first: type, start in local time, start in\n"
    "                UTC (ISO 8601), address; with --load also the number of readings or the\n"
    "                length of the audio recording.\n"
    "  save FOLDER   saves every recording into FOLDER (created if missing) and prints the\n"
    "                files it wrote. A recording saved before gets numbered files (_1, _2, ...)\n"
    "                unless --new-only skips it.\n"
    "  stats         the statistics of every field recording, newest first: peak exposure,\n"
    "                E-field and H-field with their times, time-weighted mean, highest\n"
    "                six-minute average, time above the limit and in each alarm state.\n"
    "  report FOLDER writes a PDF report of every field recording into FOLDER (created if\n"
    "                missing) as yyyyMMdd-HHmmss_report.pdf, named after its local start, and\n"
    "                prints the files it wrote; --new-only skips reports that exist.\n"
    "\n"
    "With --json, list and stats print one JSON array of objects instead (times in UTC,\n"
    "ISO 8601).\n"
    "\n"
    "On a terminal, a progress line on standard error tells which recording is being read, how\n"
    "far the whole run has come and, once it can tell, the time left (--quiet: none). Ctrl+C\n"
    "(or SIGTERM) cancels: the read under way ends, the files written so far stay whole.\n"
    "\n"
    "Exit status: 0 done; 1 a recording could not be read or saved (the files of the others\n"
    "are written; no file is ever left half-written); 2 a bad command line; 3 no meter within\n"
    "the time-out; 130 cancelled by Ctrl+C or SIGTERM.\n"
    "\n"
    "Environment: KORVANE_SIMULATOR=demo (or the path of a meter image) talks to a virtual\n"
    "meter instead of the USB bus.";

} // namespace

bool CliOptions::parse(const QStringList& arguments, CliOptions* out, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up when no meter has answered with its list of recordings within "
                       "SECONDS (default %1, at most %2; 0 waits for ever).")
            .arg(DefaultTimeoutSeconds)
            .arg(MaximumTimeoutSeconds),
        QStringLiteral("SECONDS"));
    const QCommandLineOption load(QStringLiteral("load"),
                                  QStringLiteral("list: read every recording to show its size."));
    const QCommandLineOption newOnly(
        QStringLiteral("new-only"),
        QStringLiteral("save, report: skip recordings whose files are in FOLDER already."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Show the link's warnings and debug messages."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("list, stats: print JSON."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Show no progress line on the terminal."));
    parser.addOptions({timeout, load, newOnly, json, quiet, verbose});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list, save, stats or report"));
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("save, report: the folder"),
                                 QStringLiteral("[FOLDER]"));

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    ConsoleOutput::printVersionOrHelp(parser);

    CliOptions options;
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (command == QLatin1String("list")) {
        options.command = Command::List;
        if (positional.size() > 1) {
            *error = QStringLiteral("list takes no further arguments");
            return false;
        }
    } else if (command == QLatin1String("save") || command == QLatin1String("report")) {
        options.command = command == QLatin1String("save") ? Command::Save : Command::Report;
        if (positional.size() != 2 || positional.at(1).isEmpty()) {
            *error = QStringLiteral("%1 takes one FOLDER").arg(command);
            return false;
        }
        options.folder = positional.at(1);
    } else if (command == QLatin1String("stats")) {
        options.command = Command::Stats;
        if (positional.size() > 1) {
            *error = QStringLiteral("stats takes no further arguments");
            return false;
        }
    } else {
        *error = command.isEmpty()
                     ? QStringLiteral("no command given (list, save, stats or report; see --help)")
                     : QStringLiteral("unknown command \"%1\"").arg(command);
        return false;
    }

    if (parser.isSet(timeout)) {
        bool ok = false;
        const qlonglong seconds = parser.value(timeout).toLongLong(&ok);
        if (!ok || seconds < 0) {
            *error = QStringLiteral("--timeout needs a whole number of seconds, not \"%1\"")
                         .arg(parser.value(timeout));
            return false;
        }
        if (seconds > MaximumTimeoutSeconds) {
            *error = QStringLiteral("--timeout takes at most %1 seconds (a day), not \"%2\"")
                         .arg(MaximumTimeoutSeconds)
                         .arg(parser.value(timeout));
            return false;
        }
        options.timeoutSeconds = int(seconds);
    }
    options.load = parser.isSet(load);
    options.newOnly = parser.isSet(newOnly);
    options.json = parser.isSet(json);
    options.verbose = parser.isSet(verbose);
    options.quiet = parser.isSet(quiet);
    if (options.load && options.command != Command::List) {
        *error = QStringLiteral("--load applies to list only");
        return false;
    }
    if (options.newOnly && options.command != Command::Save && options.command != Command::Report) {
        *error = QStringLiteral("--new-only applies to save and report only");
        return false;
    }
    if (options.json && options.command != Command::List && options.command != Command::Stats) {
        *error = QStringLiteral("--json applies to list and stats only");
        return false;
    }
    *out = options;
    return true;
}

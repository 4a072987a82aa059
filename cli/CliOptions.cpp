#include "CliOptions.h"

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
    "\n"
    "Exit status: 0 done; 1 a recording could not be read or saved (the files of the others\n"
    "are written; no file is ever left half-written); 2 a bad command line; 3 no meter within\n"
    "the time-out.\n"
    "\n"
    "Environment: KORVANE_SIMULATOR=demo (or the path of a meter image) talks to a virtual\n"
    "meter instead of the USB bus.";

} // namespace

bool CliOptions::parse(const QStringList& arguments, CliOptions* out, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Give up when no meter has answered with its list of recordings within "
                       "SECONDS (default %1; 0 waits for ever).")
            .arg(DefaultTimeoutSeconds),
        QStringLiteral("SECONDS"));
    const QCommandLineOption load(QStringLiteral("load"),
                                  QStringLiteral("list: read every recording to show its size."));
    const QCommandLineOption newOnly(
        QStringLiteral("new-only"),
        QStringLiteral("save: skip recordings whose files are in FOLDER already."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Show the link's warnings and debug messages."));
    parser.addOptions({timeout, load, newOnly, verbose});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list or save"));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("save: the folder"),
                                 QStringLiteral("[FOLDER]"));

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();

    CliOptions options;
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (command == QLatin1String("list")) {
        options.command = Command::List;
        if (positional.size() > 1) {
            *error = QStringLiteral("list takes no further arguments");
            return false;
        }
    } else if (command == QLatin1String("save")) {
        options.command = Command::Save;
        if (positional.size() != 2 || positional.at(1).isEmpty()) {
            *error = QStringLiteral("save takes one FOLDER");
            return false;
        }
        options.folder = positional.at(1);
    } else {
        *error = command.isEmpty() ? QStringLiteral("no command given (list or save; see --help)")
                                   : QStringLiteral("unknown command \"%1\"").arg(command);
        return false;
    }

    if (parser.isSet(timeout)) {
        bool ok = false;
        options.timeoutSeconds = parser.value(timeout).toInt(&ok);
        if (!ok || options.timeoutSeconds < 0) {
            *error = QStringLiteral("--timeout needs a whole number of seconds, not \"%1\"")
                         .arg(parser.value(timeout));
            return false;
        }
    }
    options.load = parser.isSet(load);
    options.newOnly = parser.isSet(newOnly);
    options.verbose = parser.isSet(verbose);
    if (options.load && options.command != Command::List) {
        *error = QStringLiteral("--load applies to list only");
        return false;
    }
    if (options.newOnly && options.command != Command::Save) {
        *error = QStringLiteral("--new-only applies to save only");
        return false;
    }
    *out = options;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include "ConsoleOutput.h"
#include "DeviceID.h"

#include <QCommandLineParser>

namespace {

const char* const Description =
    "Lists the recordings held in a Korvane meter, or saves them all into a folder, as the\n"
    "desktop program's Export does: each field recording as yyyyMMdd-HHmmss_data.csv and .tsv,\n"
    "each audio recording as yyyyMMdd-HHmmss_audio.wav, named after its local start time (a\n"
    "recording without a valid time stamp after its address: invalid-f0000008_data.csv).\n"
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
    "                prints the files it wrote. A name in use gets a number (_1, _2, ...);\n"
    "                --new-only skips recordings whose reports exist.\n"
    "  meters        the attached meters, one line each: barcode, device path, USB serial\n"
    "                number (\"in use\" in place of the barcode when another program has the\n"
    "                meter open, \"unknown\" and the reason when it cannot be opened); with\n"
    "                --json one array of objects.\n"
    "\n"
    "With several meters attached, --meter BARCODE chooses the one that list, save, stats,\n"
    "report and archive import read; without it they list the attached meters and end with\n"
    "status 7, never picking one by chance. With one meter attached, --meter is not needed (when\n"
    "given, that meter must be the one). A meter that is asked for and not attached is waited\n"
    "for until the time-out.\n"
    "\n"
    "The archive keeps every recording read from a meter for good, in a SQLite file (by default\n"
    "archive.sqlite in the per-user data folder, ~/.local/share/Korvane on Linux) or in a\n"
    "PostgreSQL database that a team shares. --archive LOCATION, or KORVANE_ARCHIVE, names\n"
    "another: a file, or postgresql://[user@]host[:port]/dbname[?sslmode=...] (a socket folder\n"
    "as ?host=/path); the password comes from ~/.pgpass, a service file or PGPASSWORD.\n"
    "  archive import      archives what is new on the attached meter (the newest recording\n"
    "                      again if it has grown); --all reads everything again and keeps bytes\n"
    "                      that differ as a further version; --from LOCATION copies what this\n"
    "                      archive lacks from another one instead of the meter. Prints\n"
    "                      \"N new, M updated, K already archived\" and the location.\n"
    "  archive list        one line per archived recording, newest first: id, meter, type,\n"
    "                      start, address, bytes, site.\n"
    "  archive save FOLDER the files that save writes, for the archived recordings.\n"
    "  archive stats       the statistics of the archived field recordings, as stats.\n"
    "  archive report FOLDER  a PDF report per archived field recording, as report, with the\n"
    "                      site, operator, note and the meter's name and calibration date.\n"
    "  archive report FILE.pdf --combined  one survey report of the field recordings: a first\n"
    "                      page with the organisation (--organisation NAME, --logo FILE), the\n"
    "                      sites, operators, meters and limits and a summary table, then a page\n"
    "                      per recording, oldest first; every page numbered \"Page i of n\".\n"
    "  archive annotate ID sets the site, operator or note of a recording (--site, --operator,\n"
    "                      --note; an empty text clears one).\n"
    "  archive meter BARCODE  shows a meter's name and calibration date, or sets them (--name,\n"
    "                      --calibrated YYYY-MM-DD; empty clears).\n"
    "  archive upgrade     brings the archive to the newest version this program knows; on a\n"
    "                      server only the owner of its tables can (others keep working at the\n"
    "                      version they find while this program can use it).\n"
    "  archive history ID  the import of a recording and every change of its site, operator\n"
    "                      and note since: field, old value, new value, when (UTC) and who (on\n"
    "                      a server its database role, in a file the user of the system).\n"
    "  archive grant ROLE  run by the owner of an archive on a server: lets ROLE read the\n"
    "                      archive and add to it (SELECT and INSERT, all a member needs: what\n"
    "                      is stored cannot then be changed or taken out by it); --read-only:\n"
    "                      read it only.\n"
    "list, save, stats and report of the archive take --meter, --since, --until (a date\n"
    "YYYY-MM-DD in local time, whole days, or an ISO 8601 time) and --site (contained in the\n"
    "site, case aside). Only archive import without --from needs the meter.\n"
    "\n"
    "With --json, list and stats print one JSON array of objects instead (times in UTC,\n"
    "ISO 8601). A recording whose time stamp could not be read shows \"no time stamp\" in\n"
    "place of its start (null in JSON) and is named after its address.\n"
    "\n"
    "On a terminal, a progress line on standard error tells which recording is being read, how\n"
    "far the whole run has come and, once it can tell, the time left (--quiet: none). Ctrl+C\n"
    "(or SIGTERM) cancels: the read under way ends, the files written so far stay whole.\n"
    "\n"
    "Exit status: 0 done; 1 a recording could not be read or saved (the files of the others\n"
    "are written; no file is ever left half-written); 2 a bad command line; 3 no meter within\n"
    "the time-out (or not the one asked for with --meter); 4 a meter is attached but cannot be\n"
    "opened (no permission, or in use by another program: the reason is printed); 5 the\n"
    "meter's list of recordings could not be read; 6 no archived field recording matches the\n"
    "filters of archive report --combined (nothing is written); 7 several meters are attached\n"
    "and none was chosen with --meter (they are listed); 130 cancelled by Ctrl+C or SIGTERM.\n"
    "\n"
    "Environment: KORVANE_SIMULATOR=demo (or the path of a meter image) talks to a virtual\n"
    "meter instead of the USB bus; KORVANE_ARCHIVE names the archive.";

// A date as the filters take it: YYYY-MM-DD (local midnight; for --until the next one, so that
// the day is included) or an ISO 8601 time (local unless it names its offset).
bool parseDate(const QString& text, bool untilEnd, QDateTime* out)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && text.size() == 10) {
        *out = QDateTime(untilEnd ? date.addDays(1) : date, QTime(0, 0), Qt::LocalTime);
        return true;
    }
    *out = QDateTime::fromString(text, Qt::ISODate);
    return out->isValid();
}

bool parseBarcode(const QString& text, quint32* out)
{
    uint barcode = 0;
    if (!DeviceID::parseBarcode(text, &barcode))
        return false;
    *out = quint32(barcode);
    return true;
}

} // namespace

bool CliOptions::parseArchiveCommand(const QStringList& positional, CliOptions* options,
                                     QString* error)
{
    const QString action = positional.value(1);
    struct Action
    {
        const char* name;
        Command command;
        const char* argument; // null: none
    };
    static const Action actions[] = {
        {"import", Command::ArchiveImport, nullptr},  {"list", Command::ArchiveList, nullptr},
        {"save", Command::ArchiveSave, "FOLDER"},     {"stats", Command::ArchiveStats, nullptr},
        {"report", Command::ArchiveReport, "FOLDER"}, {"annotate", Command::ArchiveAnnotate, "ID"},
        {"meter", Command::ArchiveMeter, "BARCODE"},  {"upgrade", Command::ArchiveUpgrade, nullptr},
        {"history", Command::ArchiveHistory, "ID"},   {"grant", Command::ArchiveGrant, "ROLE"},
    };
    for (const Action& known : actions) {
        if (action != QLatin1String(known.name))
            continue;
        options->command = known.command;
        const int wanted = known.argument ? 3 : 2;
        if (positional.size() != wanted || (known.argument && positional.at(2).isEmpty())) {
            *error = known.argument
                         ? QStringLiteral("archive %1 takes one %2")
                               .arg(action, QLatin1String(known.argument))
                         : QStringLiteral("archive %1 takes no further arguments").arg(action);
            return false;
        }
        const QString argument = positional.value(2);
        if (known.command == Command::ArchiveSave || known.command == Command::ArchiveReport)
            options->folder = argument;
        else if (known.command == Command::ArchiveAnnotate ||
                 known.command == Command::ArchiveHistory)
            options->id = argument;
        else if (known.command == Command::ArchiveGrant)
            options->role = argument;
        else if (known.command == Command::ArchiveMeter &&
                 !parseBarcode(argument, &options->barcode)) {
            *error = QStringLiteral("\"%1\" is no meter barcode").arg(argument);
            return false;
        }
        return true;
    }
    *error = action.isEmpty() ? QStringLiteral("archive needs a command (import, list, save, "
                                               "stats, report, annotate, meter, upgrade, "
                                               "history or grant)")
                              : QStringLiteral("unknown archive command \"%1\"").arg(action);
    return false;
}

bool CliOptions::parseArchiveOptions(const QCommandLineParser& parser, CliOptions* options,
                                     QString* error)
{
    const Command c = options->command;
    const bool filtered = c == Command::ArchiveList || c == Command::ArchiveSave ||
                          c == Command::ArchiveStats || c == Command::ArchiveReport;
    // Which commands take each option.
    const auto misplaced = [&](const char* option, bool allowed, const char* where) {
        if (!parser.isSet(QLatin1String(option)) || allowed)
            return false;
        *error = QStringLiteral("--%1 applies to %2 only")
                     .arg(QLatin1String(option), QLatin1String(where));
        return true;
    };
    const bool readsMeter = c == Command::List || c == Command::Save || c == Command::Stats ||
                            c == Command::Report || c == Command::ArchiveImport;
    if (misplaced("archive", options->isArchiveCommand(), "the archive commands") ||
        misplaced("all", c == Command::ArchiveImport, "archive import") ||
        misplaced("from", c == Command::ArchiveImport, "archive import") ||
        misplaced("meter", filtered || readsMeter,
                  "list, save, stats, report and archive import, list, save, stats and report") ||
        misplaced("since", filtered, "archive list, save, stats and report") ||
        misplaced("until", filtered, "archive list, save, stats and report") ||
        misplaced("site", filtered || c == Command::ArchiveAnnotate,
                  "archive list, save, stats, report and annotate") ||
        misplaced("operator", c == Command::ArchiveAnnotate, "archive annotate") ||
        misplaced("note", c == Command::ArchiveAnnotate, "archive annotate") ||
        misplaced("name", c == Command::ArchiveMeter, "archive meter") ||
        misplaced("calibrated", c == Command::ArchiveMeter, "archive meter") ||
        misplaced("combined", c == Command::ArchiveReport, "archive report") ||
        misplaced("read-only", c == Command::ArchiveGrant, "archive grant"))
        return false;
    options->readOnly = parser.isSet(QStringLiteral("read-only"));
    options->combined = parser.isSet(QStringLiteral("combined"));
    for (const char* option : {"organisation", "logo"}) {
        if (parser.isSet(QLatin1String(option)) && !options->combined) {
            *error = QStringLiteral("--%1 applies to archive report --combined only")
                         .arg(QLatin1String(option));
            return false;
        }
    }
    options->organisation = parser.value(QStringLiteral("organisation"));
    options->logo = parser.value(QStringLiteral("logo"));

    options->archive = parser.value(QStringLiteral("archive"));
    options->all = parser.isSet(QStringLiteral("all"));
    options->from = parser.value(QStringLiteral("from"));
    if (parser.isSet(QStringLiteral("from")) && options->from.trimmed().isEmpty()) {
        *error = QStringLiteral("--from needs a LOCATION");
        return false;
    }
    if (options->all && !options->from.isEmpty()) {
        *error = QStringLiteral("--all reads a meter: it does not go with --from");
        return false;
    }
    if (parser.isSet(QStringLiteral("meter")) && !options->from.isEmpty()) {
        *error = QStringLiteral("--meter chooses the meter to read: it does not go with --from");
        return false;
    }
    if (parser.isSet(QStringLiteral("meter")) &&
        !parseBarcode(parser.value(QStringLiteral("meter")), &options->meter)) {
        *error = QStringLiteral("--meter needs a barcode, not \"%1\"")
                     .arg(parser.value(QStringLiteral("meter")));
        return false;
    }
    for (const bool isUntil : {false, true}) {
        const QString option = isUntil ? QStringLiteral("until") : QStringLiteral("since");
        if (parser.isSet(option) && !parseDate(parser.value(option), isUntil,
                                               isUntil ? &options->until : &options->since)) {
            *error =
                QStringLiteral("--%1 needs a date (YYYY-MM-DD) or an ISO 8601 time, not \"%2\"")
                    .arg(option, parser.value(option));
            return false;
        }
    }
    const auto text = [&](const char* option, std::optional<QString>* out) {
        if (parser.isSet(QLatin1String(option)))
            *out = parser.value(QLatin1String(option));
    };
    text("site", &options->site);
    text("operator", &options->operatorName);
    text("note", &options->note);
    text("name", &options->name);
    if (parser.isSet(QStringLiteral("calibrated"))) {
        const QString value = parser.value(QStringLiteral("calibrated"));
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (!value.isEmpty() && (!date.isValid() || value.size() != 10)) {
            *error = QStringLiteral("--calibrated needs a date YYYY-MM-DD, not \"%1\"").arg(value);
            return false;
        }
        options->calibrated = date; // empty: invalid, which clears it
    }
    if (c == Command::ArchiveAnnotate && !options->site && !options->operatorName &&
        !options->note) {
        *error = QStringLiteral("archive annotate needs --site, --operator or --note");
        return false;
    }
    return true;
}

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
        QStringLiteral("save, report, archive save: skip recordings whose files are in FOLDER "
                       "already."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Show the link's warnings and debug messages."));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("meters, list, stats, archive import, list, stats and history: print "
                       "JSON."));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Show no progress line on the terminal."));
    const QCommandLineOption archive(
        QStringLiteral("archive"),
        QStringLiteral("archive: the archive (a file or postgresql://...); default "
                       "KORVANE_ARCHIVE, else archive.sqlite in the per-user data folder."),
        QStringLiteral("LOCATION"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("archive import: read every recording again."));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("archive import: copy what is missing from another archive."),
        QStringLiteral("LOCATION"));
    const QCommandLineOption meter(
        QStringLiteral("meter"),
        QStringLiteral("The meter to read when several are attached (list, save, stats, report, "
                       "archive import); archive: only the recordings of this meter."),
        QStringLiteral("BARCODE"));
    const QCommandLineOption since(
        QStringLiteral("since"), QStringLiteral("archive: only recordings that start at or after."),
        QStringLiteral("DATE"));
    const QCommandLineOption until(
        QStringLiteral("until"),
        QStringLiteral("archive: only recordings that start before (a date: up to its end)."),
        QStringLiteral("DATE"));
    const QCommandLineOption site(
        QStringLiteral("site"),
        QStringLiteral("archive: only recordings whose site contains TEXT; annotate: the site."),
        QStringLiteral("TEXT"));
    const QCommandLineOption operatorName(QStringLiteral("operator"),
                                          QStringLiteral("archive annotate: who measured."),
                                          QStringLiteral("TEXT"));
    const QCommandLineOption note(QStringLiteral("note"),
                                  QStringLiteral("archive annotate: a note."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("archive meter: the meter's name."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption calibrated(
        QStringLiteral("calibrated"),
        QStringLiteral("archive meter: the date of its last calibration."),
        QStringLiteral("YYYY-MM-DD"));
    const QCommandLineOption combined(
        QStringLiteral("combined"),
        QStringLiteral("archive report: one survey report of all the recordings, into FILE.pdf."));
    const QCommandLineOption organisation(
        QStringLiteral("organisation"),
        QStringLiteral("archive report --combined: the organisation named in the header."),
        QStringLiteral("NAME"));
    const QCommandLineOption logo(
        QStringLiteral("logo"),
        QStringLiteral("archive report --combined: the organisation's logo (PNG, JPEG, ...)."),
        QStringLiteral("FILE"));
    const QCommandLineOption readOnly(
        QStringLiteral("read-only"),
        QStringLiteral("archive grant: let the role read the archive only."));
    parser.addOptions({timeout, load, newOnly,    json,     quiet,        verbose, archive,
                       all,     from, meter,      since,    until,        site,    operatorName,
                       note,    name, calibrated, combined, organisation, logo,    readOnly});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("meters, list, save, stats, report or archive"));
    parser.addPositionalArgument(
        QStringLiteral("FOLDER"),
        QStringLiteral("save, report: the folder; archive: import, list, save FOLDER, stats, "
                       "report FOLDER (or FILE.pdf --combined), annotate ID, meter BARCODE, "
                       "history ID or grant ROLE"),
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
    } else if (command == QLatin1String("meters")) {
        options.command = Command::Meters;
        if (positional.size() > 1) {
            *error = QStringLiteral("meters takes no further arguments");
            return false;
        }
    } else if (command == QLatin1String("stats")) {
        options.command = Command::Stats;
        if (positional.size() > 1) {
            *error = QStringLiteral("stats takes no further arguments");
            return false;
        }
    } else if (command == QLatin1String("archive")) {
        if (!parseArchiveCommand(positional, &options, error))
            return false;
    } else {
        *error = command.isEmpty() ? QStringLiteral("no command given (meters, list, save, stats, "
                                                    "report or archive; see --help)")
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
    if (!parseArchiveOptions(parser, &options, error))
        return false;
    if (options.load && options.command != Command::List) {
        *error = QStringLiteral("--load applies to list only");
        return false;
    }
    if (options.newOnly && options.command != Command::Save && options.command != Command::Report &&
        options.command != Command::ArchiveSave) {
        *error = QStringLiteral("--new-only applies to save, report and archive save only");
        return false;
    }
    if (options.json && options.command != Command::List && options.command != Command::Stats &&
        options.command != Command::Meters && options.command != Command::ArchiveImport &&
        options.command != Command::ArchiveList && options.command != Command::ArchiveStats &&
        options.command != Command::ArchiveHistory) {
        *error = QStringLiteral("--json applies to meters, list, stats and archive import, list, "
                                "stats and history only");
        return false;
    }
    *out = options;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include "CliCommandSpec.h"
#include "ConsoleOutput.h"
#include "DeviceID.h"

#include <QCommandLineParser>

namespace {

// The help text before the commands, between the commands and the archive's, and after them.
const char* const DescriptionStart =
    "Lists the recordings held in a Korvane meter, or saves them all into a folder, as the\n"
    "desktop program's Export does: each field recording as yyyyMMdd-HHmmss_data.csv and .tsv,\n"
    "each audio recording as yyyyMMdd-HHmmss_audio.wav, named after its local start time (a\n"
    "recording without a valid time stamp after its address: invalid-f0000008_data.csv).\n"
    "\n"
    "Commands:\n";
// Opens with a line feed to leave an empty line after the commands, since commandHelp ends its
// last entry with a single one. The archive's commands follow right after the last line here.
const char* const DescriptionMiddle =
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
    "as ?host=/path); the password comes from ~/.pgpass, a service file or PGPASSWORD.\n";
const char* const DescriptionEnd =
    "list, save, stats, report and verify of the archive take --meter, --since, --until (a date\n"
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
    "and none was chosen with --meter (they are listed); 8 archive verify found a damaged\n"
    "recording; 130 cancelled by Ctrl+C or SIGTERM.\n"
    "\n"
    "Environment: KORVANE_SIMULATOR=demo (or the path of a meter image) talks to a virtual\n"
    "meter instead of the USB bus; KORVANE_ARCHIVE names the archive.";

// A date as the filters take it: YYYY-MM-DD (local midnight; for --until the next one, so that
// the day is included) or an ISO 8601 time (local unless it names its offset).
bool parseDate(const QString& text, bool untilEnd, QDateTime* out)
{
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // A time can pass as a date by its first ten characters, so the length decides. "2026-06-30"
    // is a whole day: as --since it gives midnight at its start, as --until 2026-07-01 00:00, so
    // that recordings of the 30th lie before the limit. "2026-06-30T12:00" goes on to be read as a
    // time.
    if (date.isValid() && text.size() == 10) {
        *out = QDateTime(untilEnd ? date.addDays(1) : date, QTime(0, 0), Qt::LocalTime);
        return true;
    }
    *out = QDateTime::fromString(text, Qt::ISODate);
    // out has been overwritten even when this is false, with an invalid time, so callers have to
    // go by the result.
    return out->isValid();
}

// Writes out only on success; after a failure the caller's value is as it was.
bool parseBarcode(const QString& text, quint32* out)
{
    uint barcode = 0;
    if (!DeviceID::parseBarcode(text, &barcode))
        return false;
    *out = quint32(barcode);
    return true;
}

// "a", "a and b", "a, b and c" (last: "and" or "or").
QString listed(const QStringList& words, const char* last = "and")
{
    // value(0) gives an empty string for an empty list and the word itself for a single one, so
    // neither gets a joining word.
    if (words.size() <= 1)
        return words.value(0);
    // The three texts are put in by one arg call, so a percent sign in a word is not taken for a
    // place marker.
    return QStringLiteral("%1 %2 %3")
        .arg(words.mid(0, words.size() - 1).join(QStringLiteral(", ")), QLatin1String(last),
             words.last());
}

// The commands that take the option, as the messages name them: "save, report and archive save",
// "archive list, save, stats and report", "the archive commands".
QString takenBy(unsigned option)
{
    // Sorts the commands that take the option into those of their own and those of the group. The
    // load option is taken by list alone and gives "list"; the archive option is taken by the
    // whole group and by no other command and gives "the archive commands"; the combined option
    // gives "archive report".
    QStringList own;
    QStringList grouped;
    QString group;
    bool wholeGroup = true;
    for (const CliCommandSpec& command : CliCommandSpec::all()) {
        if (command.group().isEmpty()) {
            if (command.takes(option))
                own << command.word();
            continue;
        }
        // The texts are made for a single group: all grouped words are put together under the
        // group name seen last.
        group = command.group();
        if (command.takes(option))
            grouped << command.word();
        else
            wholeGroup = false;
    }
    if (grouped.isEmpty())
        return listed(own);
    if (own.isEmpty())
        return wholeGroup ? QStringLiteral("the %1 commands").arg(group)
                          : group + QLatin1Char(' ') + listed(grouped);
    // With commands on both sides the group's words are spelt out. The JSON option gives "meters,
    // list, stats and archive import, list, stats, history and verify".
    return own.join(QStringLiteral(", ")) + QStringLiteral(" and ") + group + QLatin1Char(' ') +
           listed(grouped);
}

// The commands of a group (empty: those of their own) in --help: each entry's usage in a column
// of width characters (two blanks after one as wide or wider), its text beside it.
QString commandHelp(const QString& group, int width)
{
    QString help;
    // Later lines of an entry start below the text column: two leading blanks and the width of the
    // usage column.
    const QString indent(2 + width, QLatin1Char(' '));
    for (const CliCommandSpec& command : CliCommandSpec::all()) {
        if (command.group() != group)
            continue;
        for (const CliCommandSpec::HelpEntry& entry : command.help) {
            // A null usage stands for the command's own name and argument.
            const QString usage = entry.usage ? QString::fromLatin1(entry.usage) : command.usage();
            // With width 14, "save FOLDER" has 11 characters and is filled up with 3 blanks. With
            // width 20, "archive report FOLDER" has 21 and gets two blanks instead, so its first
            // line starts a little further right than the lines below it.
            help += QStringLiteral("  ") + usage +
                    (usage.size() < width ? QString(width - usage.size(), QLatin1Char(' '))
                                          : QStringLiteral("  ")) +
                    QString::fromLatin1(entry.text)
                        .replace(QLatin1Char('\n'), QLatin1Char('\n') + indent) +
                    QLatin1Char('\n');
        }
    }
    return help;
}

// Puts the two command lists between the fixed texts. An empty group selects the commands of their
// own, whose longest usage, "report FOLDER", fits into 14 columns; the archive's longer names get
// 20.
QString description()
{
    return QLatin1String(DescriptionStart) + commandHelp(QString(), 14) +
           QLatin1String(DescriptionMiddle) + commandHelp(QStringLiteral("archive"), 20) +
           QLatin1String(DescriptionEnd);
}

// The words that name commands: "meters, list, ..., report or archive".
QString commandWords()
{
    QStringList words;
    for (const CliCommandSpec& command : CliCommandSpec::all()) {
        const QString word = command.group().isEmpty() ? command.word() : command.group();
        // A group's word comes up once per command of the group but is entered only at the first,
        // which keeps the table's order: "meters, list, save, stats, report or archive".
        if (!words.contains(word))
            words << word;
    }
    return listed(words, "or");
}

// What the second positional argument is: "save, report: the folder; archive: import, list,
// save FOLDER, ..., report FOLDER (or FILE.pdf --combined), annotate ID or meter BARCODE".
QString argumentHelp()
{
    QStringList own;
    QString ownArgument;
    QStringList grouped;
    QString group;
    for (const CliCommandSpec& command : CliCommandSpec::all()) {
        if (command.group().isEmpty()) {
            if (command.argument) {
                own << command.word();
                // The last command's argument stands for all of them in the text, so the commands
                // of their own that take an argument need to share one kind, as save and report
                // share FOLDER.
                ownArgument = QString::fromLatin1(command.argument).toLower();
            }
            continue;
        }
        group = command.group();
        // Cuts off the group's word and the blank after it: "archive save FOLDER" becomes "save
        // FOLDER".
        QString usage = command.usage().mid(group.size() + 1);
        const QString prefix = QLatin1String(command.name) + QLatin1Char(' ');
        for (const CliCommandSpec::HelpEntry& entry : command.help) {
            const QString other = QString::fromLatin1(entry.usage);
            // Adds a command's second form without repeating its name: "archive report FILE.pdf
            // --combined" gives "report FOLDER (or FILE.pdf --combined)". Entries with a null
            // usage have nothing to add.
            if (entry.usage && other.startsWith(prefix))
                usage += QStringLiteral(" (or %1)").arg(other.mid(prefix.size()));
        }
        grouped << usage;
    }
    return QStringLiteral("%1: the %2; %3: %4")
        .arg(own.join(QStringLiteral(", ")), ownArgument, group, listed(grouped, "or"));
}

// The options with their help, in the order of --help. Which commands take one is
// CliCommandSpec's (takenBy: a Takes flag; 0 for --timeout, --quiet and --verbose, which go with
// any); requires: it goes only together with the option of that flag.
struct OptionRow
{
    const char* name;
    const char* value; // the value's name in --help; null: a flag
    // Also 0 for --organisation and --logo, whose limit is expressed by requires instead.
    unsigned takenBy;
    // The Takes flag of the other option, 0 for none. That option needs a row of its own with this
    // flag in takenBy, because optionNamed finds its name there.
    unsigned requires;
    QString help;
};

// One table feeds the parser, the help and misplaced, so an option added here is known to all
// three; its value still has to be read in parseValues. The order of rows also decides which of
// several misplaced options is reported.
const QVector<OptionRow>& optionTable()
{
    using T = CliCommandSpec::Takes;
    static const QVector<OptionRow> options{
        {"timeout", "SECONDS", 0, 0,
         QStringLiteral("Give up when no meter has answered with its list of recordings within "
                        "SECONDS (default %1, at most %2; 0 waits for ever).")
             .arg(CliOptions::DefaultTimeoutSeconds)
             .arg(CliOptions::MaximumTimeoutSeconds)},
        {"load", nullptr, T::Load, 0,
         QStringLiteral("list: read every recording to show its size.")},
        {"new-only", nullptr, T::NewOnly, 0,
         QStringLiteral("save, report, archive save: skip recordings whose files are in FOLDER "
                        "already.")},
        {"json", nullptr, T::Json, 0,
         QStringLiteral(
             "meters, list, stats, archive import, list, stats, verify and history: print "
             "JSON.")},
        {"quiet", nullptr, 0, 0, QStringLiteral("Show no progress line on the terminal.")},
        {"verbose", nullptr, 0, 0, QStringLiteral("Show the link's warnings and debug messages.")},
        {"archive", "LOCATION", T::Archive, 0,
         QStringLiteral("archive: the archive (a file or postgresql://...); default "
                        "KORVANE_ARCHIVE, else archive.sqlite in the per-user data folder.")},
        {"all", nullptr, T::All, 0, QStringLiteral("archive import: read every recording again.")},
        {"from", "LOCATION", T::From, 0,
         QStringLiteral("archive import: copy what is missing from another archive.")},
        {"meter", "BARCODE", T::Meter, 0,
         QStringLiteral("The meter to read when several are attached (list, save, stats, report, "
                        "archive import); archive: only the recordings of this meter.")},
        {"since", "DATE", T::Since, 0,
         QStringLiteral("archive: only recordings that start at or after.")},
        {"until", "DATE", T::Until, 0,
         QStringLiteral("archive: only recordings that start before (a date: up to its end).")},
        {"site", "TEXT", T::Site, 0,
         QStringLiteral("archive: only recordings whose site contains TEXT; annotate: the site.")},
        {"operator", "TEXT", T::Operator, 0, QStringLiteral("archive annotate: who measured.")},
        {"note", "TEXT", T::Note, 0, QStringLiteral("archive annotate: a note.")},
        {"name", "NAME", T::Name, 0, QStringLiteral("archive meter: the meter's name.")},
        {"calibrated", "YYYY-MM-DD", T::Calibrated, 0,
         QStringLiteral("archive meter: the date of its last calibration.")},
        {"combined", nullptr, T::Combined, 0,
         QStringLiteral("archive report: one survey report of all the recordings, into "
                        "FILE.pdf.")},
        {"read-only", nullptr, T::ReadOnly, 0,
         QStringLiteral("archive grant: let the role read the archive only.")},
        {"organisation", "NAME", 0, T::Combined,
         QStringLiteral("archive report --combined: the organisation named in the header.")},
        {"logo", "FILE", 0, T::Combined,
         QStringLiteral("archive report --combined: the organisation's logo (PNG, JPEG, ...).")},
    };
    return options;
}

// The name of the option of that Takes flag.
QString optionNamed(unsigned option)
{
    // Expects a single flag. A mask of several, such as Filters, equals no row's flag and gives an
    // empty name, and 0 would match the first row that goes with any command; misplaced therefore
    // asks only for a requires that is not 0.
    for (const OptionRow& row : optionTable()) {
        if (row.takenBy == option)
            return QLatin1String(row.name);
    }
    return QString();
}

// "--load applies to list only" for the first option given that the command does not take.
bool misplaced(const QCommandLineParser& parser, const CliCommandSpec& command, QString* error)
{
    // Goes through the table, not the command line, so with several misfits the first row wins
    // whatever order they were typed in. True means that a misfit was found and error is set.
    for (const OptionRow& limited : optionTable()) {
        if (!parser.isSet(QLatin1String(limited.name)))
            continue;
        // For "list" with --combined this gives "--combined applies to archive report only".
        if (limited.takenBy != 0 && !command.takes(limited.takenBy)) {
            *error = QStringLiteral("--%1 applies to %2 only")
                         .arg(QLatin1String(limited.name), takenBy(limited.takenBy));
            return true;
        }
        // --logo is not tied to a command directly. Without --combined it is refused here as
        // "--logo applies to archive report --combined only"; with --combined on a wrong command,
        // the row of --combined, which comes earlier, has already reported it.
        if (limited.requires != 0 && !parser.isSet(optionNamed(limited.requires))) {
            *error = QStringLiteral("--%1 applies to %2 --%3 only")
                         .arg(QLatin1String(limited.name), takenBy(limited.requires),
                              optionNamed(limited.requires));
            return true;
        }
    }
    return false;
}

} // namespace

// Finds the command named by the positional words, checks their number and stores the argument. On
// failure error is set and options may be partly filled, which is why parse passes in a local
// object.
bool CliOptions::parseCommand(const QStringList& positional, CliOptions* options, QString* error)
{
    // value(0) gives an empty string when no word was typed, which then ends in the "no command
    // given" message.
    const QString first = positional.value(0);
    // A group's command is its word and the command's ("archive list").
    QString group;
    for (const CliCommandSpec& command : CliCommandSpec::all()) {
        // Commands of their own have an empty group, which an empty first word would match; the
        // second test keeps that out.
        if (command.group() == first && !first.isEmpty())
            group = first;
    }
    // "archive" alone becomes "archive " with a trailing blank, which no row is called, so a
    // missing second word reaches the errors below like an unknown one.
    const QString name = group.isEmpty() ? first : group + QLatin1Char(' ') + positional.value(1);
    const CliCommandSpec* command = CliCommandSpec::find(name);
    if (!command) {
        QStringList words;
        for (const CliCommandSpec& known : CliCommandSpec::all()) {
            // Collected for the message about a group's word without a command, which lists what
            // could follow it.
            if (known.group() == group && !group.isEmpty())
                words << known.word();
        }
        if (!group.isEmpty())
            *error = positional.value(1).isEmpty()
                         ? QStringLiteral("%1 needs a command (%2)").arg(group, listed(words, "or"))
                         : QStringLiteral("unknown %1 command \"%2\"").arg(group, positional.at(1));
        else
            *error = first.isEmpty()
                         ? QStringLiteral("no command given (%1; see --help)").arg(commandWords())
                         : QStringLiteral("unknown command \"%1\"").arg(first);
        return false;
    }
    options->command = command;
    // The number of words that name the command, which is also the index of its argument. "archive
    // save out" has words 2 and wanted 3, and the argument is at 2; "save out" has 1 and 2, and it
    // is at 1.
    const int words = group.isEmpty() ? 1 : 2;
    const int wanted = words + (command->argument ? 1 : 0);
    // The size is compared first, so at(words) is reached only when that word exists. An empty
    // argument, as from a quoted empty string, is refused like a missing one.
    if (positional.size() != wanted || (command->argument && positional.at(words).isEmpty())) {
        *error =
            command->argument
                ? QStringLiteral("%1 takes one %2")
                      .arg(QLatin1String(command->name), QLatin1String(command->argument))
                : QStringLiteral("%1 takes no further arguments").arg(QLatin1String(command->name));
        return false;
    }
    if (!command->argument)
        return true;
    const QString argument = positional.at(words);
    // The text as typed is kept for every kind of argument; the branches below also fill the field
    // of its kind.
    options->argument = argument;
    const QLatin1String kind(command->argument);
    // The last branch is entered only when a barcode cannot be read. A readable one has been
    // stored in options->barcode by the condition itself and goes on to the common return.
    if (kind == QLatin1String("FOLDER")) {
        options->folder = argument;
    } else if (kind == QLatin1String("ID")) {
        options->id = argument;
    } else if (kind == QLatin1String("ROLE")) {
        options->role = argument;
    } else if (kind == QLatin1String("BARCODE") && !parseBarcode(argument, &options->barcode)) {
        *error = QStringLiteral("\"%1\" is no meter barcode").arg(argument);
        return false;
    }
    return true;
}

// Reads the options' values and checks the combinations that the option table cannot express. It
// has to run after parseCommand, whose command the last check looks at, and after misplaced, so
// that an option seen here is known to go with that command.
bool CliOptions::parseValues(const QCommandLineParser& parser, CliOptions* options, QString* error)
{
    // Without --timeout the field keeps the value that CliOptions starts with.
    if (parser.isSet(QStringLiteral("timeout"))) {
        const QString value = parser.value(QStringLiteral("timeout"));
        bool ok = false;
        // Read as a 64-bit number so that a value beyond int, such as 3000000000, gets the message
        // about the limit instead of being called no number. The check against the limit comes
        // before the narrowing to int.
        const qlonglong seconds = value.toLongLong(&ok);
        if (!ok || seconds < 0) {
            *error =
                QStringLiteral("--timeout needs a whole number of seconds, not \"%1\"").arg(value);
            return false;
        }
        if (seconds > MaximumTimeoutSeconds) {
            *error = QStringLiteral("--timeout takes at most %1 seconds (a day), not \"%2\"")
                         .arg(MaximumTimeoutSeconds)
                         .arg(value);
            return false;
        }
        options->timeoutSeconds = int(seconds);
    }
    options->load = parser.isSet(QStringLiteral("load"));
    options->newOnly = parser.isSet(QStringLiteral("new-only"));
    options->json = parser.isSet(QStringLiteral("json"));
    options->verbose = parser.isSet(QStringLiteral("verbose"));
    options->quiet = parser.isSet(QStringLiteral("quiet"));
    options->combined = parser.isSet(QStringLiteral("combined"));
    options->readOnly = parser.isSet(QStringLiteral("read-only"));
    options->organisation = parser.value(QStringLiteral("organisation"));
    options->logo = parser.value(QStringLiteral("logo"));
    options->archive = parser.value(QStringLiteral("archive"));
    options->all = parser.isSet(QStringLiteral("all"));
    options->from = parser.value(QStringLiteral("from"));
    // An empty --from would look the same as none in the checks that follow, which test the text
    // and not the option; a LOCATION of blanks is refused as well.
    if (parser.isSet(QStringLiteral("from")) && options->from.trimmed().isEmpty()) {
        *error = QStringLiteral("--from needs a LOCATION");
        return false;
    }
    // archive import takes both options, so misplaced lets the pair through and it has to be
    // refused here. The same holds for --meter with --from below.
    if (options->all && !options->from.isEmpty()) {
        *error = QStringLiteral("--all reads a meter: it does not go with --from");
        return false;
    }
    if (parser.isSet(QStringLiteral("meter")) && !options->from.isEmpty()) {
        *error = QStringLiteral("--meter chooses the meter to read: it does not go with --from");
        return false;
    }
    // The barcode is stored by the condition itself; options->meter keeps its initial value when
    // the option is absent or cannot be read.
    if (parser.isSet(QStringLiteral("meter")) &&
        !parseBarcode(parser.value(QStringLiteral("meter")), &options->meter)) {
        *error = QStringLiteral("--meter needs a barcode, not \"%1\"")
                     .arg(parser.value(QStringLiteral("meter")));
        return false;
    }
    // Both limits go through the same parsing; isUntil also tells parseDate to move a plain date
    // to the end of its day.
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
    // An option that was not given leaves its optional without a value, while an empty text is
    // stored as one. The difference matters to the commands that change entries: absent leaves a
    // text alone, empty clears it.
    const auto text = [&](const char* option, std::optional<QString>* out) {
        if (parser.isSet(QLatin1String(option)))
            *out = parser.value(QLatin1String(option));
    };
    // One field serves two uses of --site: the filter of the archive's listing commands and the
    // new text for archive annotate.
    text("site", &options->site);
    text("operator", &options->operatorName);
    text("note", &options->note);
    text("name", &options->name);
    if (parser.isSet(QStringLiteral("calibrated"))) {
        const QString value = parser.value(QStringLiteral("calibrated"));
        const QDate date = QDate::fromString(value, Qt::ISODate);
        // An empty value passes on purpose, to clear the date. The length test turns away a time
        // behind the date, whose first ten characters alone could pass as valid.
        if (!value.isEmpty() && (!date.isValid() || value.size() != 10)) {
            *error = QStringLiteral("--calibrated needs a date YYYY-MM-DD, not \"%1\"").arg(value);
            return false;
        }
        options->calibrated = date; // empty: invalid, which clears it
    }
    // Comparing addresses works because find returns the row of the one static table that
    // parseCommand took its command from. A text that was given but is empty counts as given, so
    // clearing just the note is accepted. archive meter has no such check, since without options
    // it shows what is stored.
    if (options->command == CliCommandSpec::find(QStringLiteral("archive annotate")) &&
        !options->site && !options->operatorName && !options->note) {
        *error = QStringLiteral("archive annotate needs --site, --operator or --note");
        return false;
    }
    return true;
}

// Runs the steps from syntax to values and stops at the first error. out is assigned at the very
// end, so after a false result it holds what the caller put there.
bool CliOptions::parse(const QStringList& arguments, CliOptions* out, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    parser.addVersionOption();
    for (const OptionRow& row : optionTable()) {
        parser.addOption(row.value ? QCommandLineOption(QLatin1String(row.name), row.help,
                                                        QLatin1String(row.value))
                                   : QCommandLineOption(QLatin1String(row.name), row.help));
    }
    // These entries serve the help text. The parser itself does not enforce positional arguments,
    // so their number is checked in parseCommand.
    parser.addPositionalArgument(QStringLiteral("command"), commandWords());
    parser.addPositionalArgument(QStringLiteral("FOLDER"), argumentHelp(),
                                 QStringLiteral("[FOLDER]"));

    // parse, unlike the parser's process, returns on a bad option instead of ending the program,
    // so the error reaches the caller as text.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Comes before the command is looked at, because --help and --version are asked for without
    // one.
    ConsoleOutput::printVersionOrHelp(parser);

    CliOptions options;
    // The order matters: parseCommand sets options.command only when it succeeds, and misplaced
    // dereferences it. misplaced returns true for an error, the other two return false.
    if (!parseCommand(parser.positionalArguments(), &options, error) ||
        misplaced(parser, *options.command, error) || !parseValues(parser, &options, error))
        return false;
    *out = options;
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommandSpec.h"

#include "CliCommand.h"
#include "ListCommand.h"
#include "MetersCommand.h"
#include "SaveCommand.h"
#include "StatsCommand.h"
#ifdef KORVANE_CLI_ARCHIVE
#include "ArchiveAnnotateCommand.h"
#include "ArchiveGrantCommand.h"
#include "ArchiveHistoryCommand.h"
#include "ArchiveImportCommand.h"
#include "ArchiveListCommand.h"
#include "ArchiveMeterCommand.h"
#include "ArchiveSaveCommand.h"
#include "ArchiveStatsCommand.h"
#include "ArchiveUpgradeCommand.h"
#include "ArchiveVerifyCommand.h"
#endif
#ifdef KORVANE_CLI_REPORT
#include "ReportCommand.h"
#if defined(KORVANE_CLI_ARCHIVE)
#include "ArchiveReportCommand.h"
#endif
#endif

namespace {

// Holds the table from which the command line's checks, the help and the dispatch are derived,
// with the lookups on it. The macros below fill the last two fields of a row, factory and reason,
// according to the build's flags, so a command stays in the table and in --help even when its
// class is not built in. makeCommand gives each class a plain function that fits Factory. A row's
// name is the full command, group and word joined by one blank, and group, word and find rely on
// that form.
template<class C> std::unique_ptr<CliCommand> makeCommand()
{
    return std::make_unique<C>();
}

} // namespace

// What makes a command that only some builds have: {factory, why not}. The class is named only
// in a build that has it.
#define KORVANE_CLI_ALWAYS(C) &makeCommand<C>, nullptr
#ifdef KORVANE_CLI_REPORT
// Expands to two initialisers, make and missing, and so has to stand last in a row. Naming
// makeCommand<C> needs the complete class, whose header is included under the same flag.
#define KORVANE_CLI_REPORT_ONLY(C) &makeCommand<C>, nullptr
#else
// C does not appear in this expansion, so the row compiles although the class is not declared in
// this build.
#define KORVANE_CLI_REPORT_ONLY(C) nullptr, "this build of korvane-cli makes no PDF reports"
#endif
#ifdef KORVANE_CLI_ARCHIVE
#define KORVANE_CLI_ARCHIVE_ONLY(C) &makeCommand<C>, nullptr
// An archive report needs both features. With the archive built in, the report flag decides, and
// without reports the message is the one about PDF reports.
#define KORVANE_CLI_ARCHIVE_REPORT_ONLY(C) KORVANE_CLI_REPORT_ONLY(C)
#else
#define KORVANE_CLI_ARCHIVE_ONLY(C) nullptr, "this build of korvane-cli keeps no archive"
// Without an archive this reason applies whatever the report flag says.
#define KORVANE_CLI_ARCHIVE_REPORT_ONLY(C) KORVANE_CLI_ARCHIVE_ONLY(C)
#endif

// The table is built on the first call and never changed, so references and pointers into it, such
// as those from find, hold for the rest of the run. Commands of their own and a group's commands
// share it. A row whose make is null is found like any other, so whoever creates the command has
// to test make and use missing instead.
const QVector<CliCommandSpec>& CliCommandSpec::all()
{
    using T = Takes;
    // The values follow the order of the struct's fields: name, argument, options, help, make,
    // missing. The argument's text is more than a label: CliOptions::parseCommand compares it with
    // FOLDER, ID, ROLE and BARCODE to choose the field it fills, so a new kind needs a branch
    // there. A help entry with a null usage shows the command's own usage(); one with a text shows
    // a second form of the command.
    static const QVector<CliCommandSpec> commands{
        {"meters",
         nullptr,
         T::Json,
         {{nullptr, "the attached meters, one line each: barcode, device path, USB serial\n"
                    "number (\"in use\" in place of the barcode when another program has the\n"
                    "meter open, \"unknown\" and the reason when it cannot be opened); with\n"
                    "--json one array of objects."}},
         KORVANE_CLI_ALWAYS(MetersCommand)},
        {"list",
         nullptr,
         T::Load | T::Json | T::Meter,
         {{nullptr, "one line per recording, newest first: type, start in local time, start in\n"
                    "UTC (ISO 8601), address; with --load also the number of readings or the\n"
                    "length of the audio recording."}},
         KORVANE_CLI_ALWAYS(ListCommand)},
        {"save",
         "FOLDER",
         T::NewOnly | T::Meter,
         {{nullptr, "saves every recording into FOLDER (created if missing) and prints the\n"
                    "files it wrote. A recording saved before gets numbered files (_1, _2, ...)\n"
                    "unless --new-only skips it."}},
         KORVANE_CLI_ALWAYS(SaveCommand)},
        {"stats",
         nullptr,
         T::Json | T::Meter,
         {{nullptr, "the statistics of every field recording, newest first: peak exposure,\n"
                    "E-field and H-field with their times, time-weighted mean, highest\n"
                    "six-minute average, time above the limit and in each alarm state."}},
         KORVANE_CLI_ALWAYS(StatsCommand)},
        {"report",
         "FOLDER",
         T::NewOnly | T::Meter,
         {{nullptr, "writes a PDF report of every field recording into FOLDER (created if\n"
                    "missing) as yyyyMMdd-HHmmss_report.pdf, named after its local start, and\n"
                    "prints the files it wrote. A name in use gets a number (_1, _2, ...);\n"
                    "--new-only skips recordings whose reports exist."}},
         KORVANE_CLI_REPORT_ONLY(ReportCommand)},
        {"archive import",
         nullptr,
         T::Archive | T::All | T::From | T::Meter | T::Json,
         {{nullptr, "archives what is new on the attached meter (the newest recording\n"
                    "again if it has grown); --all reads everything again and keeps bytes\n"
                    "that differ as a further version; --from LOCATION copies what this\n"
                    "archive lacks from another one instead of the meter. Prints\n"
                    "\"N new, M updated, K already archived\" and the location."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveImportCommand)},
        {"archive list",
         nullptr,
         T::Archive | T::Filters | T::Json,
         {{nullptr, "one line per archived recording, newest first: id, meter, type,\n"
                    "start, address, bytes, site."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveListCommand)},
        {"archive save",
         "FOLDER",
         T::Archive | T::Filters | T::NewOnly,
         {{nullptr, "the files that save writes, for the archived recordings."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveSaveCommand)},
        {"archive stats",
         nullptr,
         T::Archive | T::Filters | T::Json,
         {{nullptr, "the statistics of the archived field recordings, as stats."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveStatsCommand)},
        {"archive report",
         "FOLDER",
         T::Archive | T::Filters | T::Combined,
         {{nullptr, "a PDF report per archived field recording, as report, with the\n"
                    "site, operator, note and the meter's name and calibration date."},
          {"archive report FILE.pdf --combined",
           "one survey report of the field recordings: a first\n"
           "page with the organisation (--organisation NAME, --logo FILE), the\n"
           "sites, operators, meters and limits and a summary table, then a page\n"
           "per recording, oldest first; every page numbered \"Page i of n\"."}},
         KORVANE_CLI_ARCHIVE_REPORT_ONLY(ArchiveReportCommand)},
        {"archive annotate",
         "ID",
         T::Archive | T::Site | T::Operator | T::Note,
         {{nullptr, "sets the site, operator or note of a recording (--site, --operator,\n"
                    "--note; an empty text clears one)."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveAnnotateCommand)},
        {"archive meter",
         "BARCODE",
         T::Archive | T::Name | T::Calibrated,
         {{nullptr, "shows a meter's name and calibration date, or sets them (--name,\n"
                    "--calibrated YYYY-MM-DD; empty clears)."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveMeterCommand)},
        {"archive history",
         "ID",
         T::Archive | T::Json,
         {{nullptr, "the import of a recording and every change since: of its site,\n"
                    "operator and note (field, old value, new value) and each growth, when\n"
                    "(UTC) and who (on a server its database role, in a file the user of the\n"
                    "system)."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveHistoryCommand)},
        {"archive upgrade",
         nullptr,
         T::Archive,
         {{nullptr, "brings the archive to the newest version this program knows; on a\n"
                    "server only the owner of its tables can (others keep working at the\n"
                    "version they find while this program can use it)."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveUpgradeCommand)},
        {"archive verify",
         nullptr,
         T::Archive | T::Filters | T::Json,
         {{nullptr, "recomputes the hash of each archived recording and names each whose\n"
                    "bytes no longer match it (a damaged recording is never read out)."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveVerifyCommand)},
        {"archive grant",
         "ROLE",
         T::Archive | T::ReadOnly,
         {{nullptr, "run by the owner of an archive on a server: lets ROLE read the\n"
                    "archive and add to it (SELECT and INSERT, all a member needs: what\n"
                    "is stored cannot then be changed or taken out by it); --read-only:\n"
                    "read it only."}},
         KORVANE_CLI_ARCHIVE_ONLY(ArchiveGrantCommand)},
    };
    return commands;
}

// The test for a blank is needed because section(0, 0) returns the whole text when there is no
// separator: "list" would otherwise be a group of its own instead of giving an empty string.
QString CliCommandSpec::group() const
{
    const QString full = QLatin1String(name);
    return full.contains(QLatin1Char(' ')) ? full.section(QLatin1Char(' '), 0, 0) : QString();
}

// The last section is the whole name when it has no blank, so "save" and "archive save" both give
// "save". A word alone therefore does not identify a command; find takes the full name.
QString CliCommandSpec::word() const
{
    return QString::fromLatin1(name).section(QLatin1Char(' '), -1);
}

// A null argument leaves the name alone: "meters" stays "meters", while "archive save" with
// "FOLDER" becomes "archive save FOLDER".
QString CliCommandSpec::usage() const
{
    return argument ? QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(argument))
                    : QString::fromLatin1(name);
}

// Compares the full name exactly, case included: "List", "archive" and an empty name all give
// null. The result points into the static table, so it is not to be deleted, and two lookups of
// one name give the same address, which CliOptions::parseValues uses to recognise a command.
const CliCommandSpec* CliCommandSpec::find(const QString& name)
{
    for (const CliCommandSpec& command : all()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

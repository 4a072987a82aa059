// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// The command line of korvane-cli:
//
//   korvane-cli [--json] meters
//   korvane-cli [--timeout SECONDS] [--load] [--json] [--quiet] [--verbose] list
//   korvane-cli [--timeout SECONDS] [--new-only] [--quiet] [--verbose] save FOLDER
//   korvane-cli [--timeout SECONDS] [--json] [--verbose] stats
//   korvane-cli [--timeout SECONDS] [--new-only] [--verbose] report FOLDER
//   korvane-cli [--archive LOCATION] archive import [--all] [--from LOCATION] [--json]
//   korvane-cli [--archive LOCATION] archive list [--json] [FILTERS]
//   korvane-cli [--archive LOCATION] archive save FOLDER [FILTERS] [--new-only]
//   korvane-cli [--archive LOCATION] archive stats [FILTERS] [--json]
//   korvane-cli [--archive LOCATION] archive report FOLDER [FILTERS]
//   korvane-cli [--archive LOCATION] archive report FILE.pdf --combined [--organisation NAME]
//               [--logo FILE] [FILTERS]
//   korvane-cli [--archive LOCATION] archive annotate ID [--site S] [--operator O] [--note N]
//   korvane-cli [--archive LOCATION] archive meter BARCODE [--name NAME] [--calibrated DATE]
//   korvane-cli [--archive LOCATION] archive upgrade
//   korvane-cli [--archive LOCATION] archive history ID [--json]
//   korvane-cli [--archive LOCATION] archive grant ROLE [--read-only]
//
// FILTERS: [--meter BARCODE] [--since DATE] [--until DATE] [--site TEXT]
// The commands that read a meter (list, save, stats, report, archive import) take
// [--meter BARCODE] too: the meter to read when several are attached.
//
// parse() handles --help and --version itself (it prints and ends the program, status 0).
struct CliOptions
{
    enum class Command
    {
        List,
        Save,
        Stats,
        Report,
        Meters,
        ArchiveImport,
        ArchiveList,
        ArchiveSave,
        ArchiveStats,
        ArchiveReport,
        ArchiveAnnotate,
        ArchiveMeter,
        ArchiveUpgrade,
        ArchiveHistory,
        ArchiveGrant,
    };

    static constexpr int DefaultTimeoutSeconds = 30;
    // A day: far beyond any walk of the meter's index, and well inside a timer's range.
    static constexpr int MaximumTimeoutSeconds = 86400;

    Command command = Command::List;
    QString folder;
    int timeoutSeconds = DefaultTimeoutSeconds; // 0: wait for ever
    bool load = false;
    bool newOnly = false;
    bool json = false;
    bool verbose = false;
    bool quiet = false; // no progress line

    // The archive commands.
    QString archive;             // --archive: empty for KORVANE_ARCHIVE or the default
    bool all = false;            // import: read every recording again
    QString from;                // import: another archive to copy from
    quint32 meter = 0;           // the meter to read, or filter: one meter's barcode (0: any, all)
    QDateTime since;             // filter: start at or after
    QDateTime until;             // filter: start before
    std::optional<QString> site; // filter (list, save, stats, report) or new text (annotate)
    std::optional<QString> operatorName; // annotate
    std::optional<QString> note;         // annotate
    QString id;                          // annotate, history: the recording
    QString role;                        // grant: the server's role
    bool readOnly = false;               // grant: SELECT alone
    quint32 barcode = 0;                 // meter: the meter
    std::optional<QString> name;         // meter
    std::optional<QDate> calibrated;     // meter; an invalid date clears it
    bool combined = false;               // report: one survey report, into the file `folder`
    QString organisation;                // combined report: the header's name
    QString logo;                        // combined report: the header's logo (an image file)

    bool isArchiveCommand() const { return command >= Command::ArchiveImport; }

    // On a bad command line returns false with a one-line reason in error.
    static bool parse(const QStringList& arguments, CliOptions* out, QString* error);

private:
    static bool parseArchiveCommand(const QStringList& positional, CliOptions* options,
                                    QString* error);
    static bool parseArchiveOptions(const QCommandLineParser& parser, CliOptions* options,
                                    QString* error);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

struct CliCommandSpec;

// The command line of korvane-cli: a command (CliCommandSpec: which there are, what argument
// each takes, which options go with which) and the values of the options.
//
// parse() handles --help and --version itself (it prints and ends the program, status 0).
struct CliOptions
{
    static constexpr int DefaultTimeoutSeconds = 30;
    // A day: far beyond any walk of the meter's index, and well inside a timer's range.
    static constexpr int MaximumTimeoutSeconds = 86400;

    const CliCommandSpec* command = nullptr; // never null after parse()
    QString argument; // the command's argument as given (empty: none); FOLDER also in folder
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

    // On a bad command line returns false with a one-line reason in error.
    static bool parse(const QStringList& arguments, CliOptions* out, QString* error);

private:
    static bool parseCommand(const QStringList& positional, CliOptions* options, QString* error);
    static bool parseValues(const QCommandLineParser& parser, CliOptions* options, QString* error);
};

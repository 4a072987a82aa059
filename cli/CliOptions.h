#pragma once

#include <QString>
#include <QStringList>

// The command line of korvane-cli:
//
//   korvane-cli [--timeout SECONDS] [--load] [--json] [--quiet] [--verbose] list
//   korvane-cli [--timeout SECONDS] [--new-only] [--quiet] [--verbose] save FOLDER
//   korvane-cli [--timeout SECONDS] [--json] [--verbose] stats
//   korvane-cli [--timeout SECONDS] [--new-only] [--verbose] report FOLDER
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

    // On a bad command line returns false with a one-line reason in error.
    static bool parse(const QStringList& arguments, CliOptions* out, QString* error);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVector>

#include <memory>

class CliCommand;

// One command of korvane-cli as its row in the table of commands (CliCommandSpec.cpp): its name,
// its argument, the options it takes, its entries in --help and how it is made. The command
// line's checks and texts (CliOptions), its --help and MeterCli's dispatch all follow from the
// table: a new command is one row there (and its class).
struct CliCommandSpec
{
    // The options that only some commands take; --timeout, --quiet and --verbose go with any.
    struct Takes
    {
        enum : unsigned
        {
            Load = 1u << 0,
            NewOnly = 1u << 1,
            Json = 1u << 2,
            Archive = 1u << 3,
            All = 1u << 4,
            From = 1u << 5,
            Meter = 1u << 6,
            Since = 1u << 7,
            Until = 1u << 8,
            Site = 1u << 9,
            Operator = 1u << 10,
            Note = 1u << 11,
            Name = 1u << 12,
            Calibrated = 1u << 13,
            Combined = 1u << 14,
            ReadOnly = 1u << 15,
            // The archive's filters: --meter, --since, --until, --site.
            Filters = Meter | Since | Until | Site,
        };
    };

    // One entry of the command in --help: what stands in the first column (null: the name and
    // the argument) and the text beside it, its lines separated by line feeds.
    struct HelpEntry
    {
        const char* usage;
        const char* text;
    };

    using Factory = std::unique_ptr<CliCommand> (*)();

    const char* name; // "list"; a group's commands are the group's word and theirs: "archive list"
    const char* argument; // its one argument ("FOLDER", "ID", "BARCODE", "ROLE"); null: none
    unsigned options;     // Takes
    QVector<HelpEntry> help;
    Factory make;        // null when this build has not the command; then
    const char* missing; // says why ("this build of korvane-cli keeps no archive")

    // "archive" for "archive list"; empty for a command of its own.
    QString group() const;
    // "list" for "archive list".
    QString word() const;
    // "archive save FOLDER"
    QString usage() const;
    bool takes(unsigned option) const { return (options & option) != 0; }

    // Every command, in the order of the messages and of --help.
    static const QVector<CliCommandSpec>& all();
    // The command of that name ("archive list"); null when there is none.
    static const CliCommandSpec* find(const QString& name);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include <QStringList>

class CommandContext;
class FieldDataEntry;
class QJsonArray;

// korvane-cli stats: reads every field recording, newest first, and prints its statistics, as
// a block of text per recording or as one JSON array (--json), at the end: a read cancelled
// half-way prints none. (A meter's recordings are few; the archive's are written as they go.)
class StatsCommand : public CliCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;

    // The text block of one recording: a heading line and one line per figure.
    static QStringList block(const FieldDataEntry* entry);
    // Writes the JSON array (json) or the text blocks, a blank line between two, to standard
    // output.
    static void print(bool json, const QJsonArray& array, const QStringList& text);
    // Prints one text block now, after a blank line unless it is the first: for a command that
    // writes as it goes.
    static void printBlock(const QStringList& lines, bool first, CommandContext* context);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include <QString>

class BulkFileExporter;
class CommandContext;
class DataEntry;
class ProblemTally;

// korvane-cli save FOLDER: every recording saved into FOLDER as the desktop program's Export
// does (BulkFileExporter), the files written named on standard output; with --new-only a
// recording whose files are all there is skipped.
class SaveCommand : public CliCommand
{
public:
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;

    // Whether every file a first save of the entry writes is in the exporter's folder.
    static bool isSaved(const BulkFileExporter& exporter, const DataEntry* entry);
    // The end of a run that wrote files through exporter: the progress line cleared, every file
    // written named (they are whole, even after a cancel), then the cancel or the first of the
    // exporter's problems said. Returns the exit status.
    static int finish(const BulkFileExporter& exporter, const ProblemTally& problems,
                      CommandContext* context);
    // "recording 2 of 6  37 %  120.5 KB of 325.0 KB  12 s left"
    static QString progressLine(const BulkFileExporter& exporter);
};

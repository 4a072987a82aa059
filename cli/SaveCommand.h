#pragma once

#include "CliCommand.h"

#include <QString>

class BulkFileExporter;
class DataEntry;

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
    // "recording 2 of 6  37 %  120.5 KB of 325.0 KB  12 s left"
    static QString progressLine(const BulkFileExporter& exporter);
};

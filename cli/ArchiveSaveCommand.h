// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive save FOLDER: the archived recordings the filters take, saved into FOLDER
// under the names and with the bytes that save writes for them (BulkFileExporter), oldest first;
// with --new-only a recording whose files are all there is skipped.
class ArchiveSaveCommand : public ArchiveCommand
{
public:
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;
};

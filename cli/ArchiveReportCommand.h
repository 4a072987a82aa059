#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive report FOLDER: a PDF report per archived field recording the filters
// take, as report writes it, with the recording's site, operator and note and its meter's name
// and calibration date where they are set.
class ArchiveReportCommand : public ArchiveCommand
{
public:
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;
};

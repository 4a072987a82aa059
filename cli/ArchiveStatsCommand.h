// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive stats: the statistics of the archived field recordings the filters take,
// newest first, as stats prints them (with --json its objects, with "id" and "meter" added).
class ArchiveStatsCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

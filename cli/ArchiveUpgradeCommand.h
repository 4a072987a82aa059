// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive upgrade: brings the archive to the newest version this program knows and
// says so ("the archive LOCATION was brought from version 1 to version 2", or "the archive
// LOCATION is at version 2"). On a server only the tables' owner can; anyone else is told so.
class ArchiveUpgradeCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

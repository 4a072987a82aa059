// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive grant ROLE [--read-only]: run by the owner of an archive on a PostgreSQL
// server, gives ROLE a member's rights (read and add) or with --read-only a reader's, and says
// so ("ROLE may now read and add to the archive LOCATION").
class ArchiveGrantCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

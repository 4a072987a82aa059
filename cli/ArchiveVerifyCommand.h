// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive verify: recomputes the hash of every archived recording the filters take
// and names each whose bytes no longer match the hash they were archived with (one line each on
// standard error), then prints how many were checked and how many are damaged (with --json an
// object: "checked", "damaged" with the damaged recordings as archive list gives them). Ends with
// Damaged when any is.
class ArchiveVerifyCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive history ID: a recording's record, oldest first, one line per entry: its
// import ("2026-12-01T10:00:00Z  ana  imported  Korvane 2.4.2") and every change of what users
// wrote ("... site: (none) -> \"Roof\" ...") or growth ("... grown: 487 -> 647 bytes ...");
// with --json one array of objects (kind "imported", "changed" or "grown", field, old, new,
// when, who, program; a value that is none is null).
class ArchiveHistoryCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

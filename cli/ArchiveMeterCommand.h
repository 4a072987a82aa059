// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive meter BARCODE: sets a meter's name and calibration date (--name,
// --calibrated; empty clears), then prints what the archive holds for it:
// "4711023  name: Blue  calibrated: 2026-06-30".
class ArchiveMeterCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;
};

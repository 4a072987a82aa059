// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CliCommand.h"

#include <QString>

class DataEntry;

// korvane-cli list: one line (or JSON object) per recording, newest first; with --load every
// recording is read to tell its size.
class ListCommand : public CliCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;

    // "field  2026-11-04 15:00:00  2026-11-04T14:00:00Z  0xf0000037" ("field  no time stamp
    // 0xf0000037" without a valid stamp), with "  4000 readings", "  1.500 s" or, when the read
    // was not usable, "  bad header" once the entry is loaded.
    static QString lineFor(const DataEntry* entry, bool usable);
};

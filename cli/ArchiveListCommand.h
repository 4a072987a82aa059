// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

#include <QJsonObject>

// korvane-cli archive list: one line per archived recording, newest first, or with --json one
// array of {"id", "meter", "kind", "start", "address", "bytes", "sha256", "site", "operator",
// "note", "imported", "version"}.
class ArchiveListCommand : public ArchiveCommand
{
public:
    int run(const CliOptions& options, CommandContext* context) override;

    // "3k9x2m7q  4711023  field  2026-11-04 15:00:00  2026-11-04T14:00:00Z  0xf0000037
    // 12345 bytes  version 2  Substation 4"
    static QString lineFor(const ArchivedRecording& recording);
    static QJsonObject jsonFor(const ArchivedRecording& recording);
};

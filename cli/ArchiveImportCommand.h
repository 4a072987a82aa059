// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveCommand.h"

// korvane-cli archive import: what is new on the attached meter into the archive (with --all
// everything read again, differing bytes kept as a further version), or with --from what the
// archive lacks from another archive. Prints "N new, M updated, K already archived" and the
// location, or with --json {"archive", "meter", "new", "updated", "unchanged", "versions"}.
// Ctrl+C ends it after the recordings stored so far, which stay.
class ArchiveImportCommand : public ArchiveCommand
{
public:
    bool needsMeter() const override { return m_fromMeter; }
    int prepare(const CliOptions& options, CommandContext* context) override;
    int run(const CliOptions& options, CommandContext* context) override;

private:
    bool m_fromMeter = true;
};

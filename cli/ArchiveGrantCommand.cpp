// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveGrantCommand.h"

#include "CommandContext.h"

// Hands the role and the read-only flag to the archive that prepare() opened. The confirmation is
// printed only after grant() has succeeded; otherwise the archive's error text is reported.
int ArchiveGrantCommand::run(const CliOptions& options, CommandContext* context)
{
    if (!archive()->grant(options.role, options.readOnly))
        return context->fail(archive()->errorString());
    context->printLine(
        QStringLiteral("%1 may now %2 the archive %3")
            .arg(options.role,
                 options.readOnly ? QStringLiteral("read") : QStringLiteral("read and add to"),
                 archive()->location().toString()));
    return Done;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveUpgradeCommand.h"

#include "CommandContext.h"

// Brings the archive's schema up to date and says what happened. upgrade() comes first and its
// failure ends the command with the archive's error text. After that the two numbers of schema()
// choose the sentence: found 1 and working 2 report a change from version 1 to 2, while equal
// numbers just name the version.
int ArchiveUpgradeCommand::run(const CliOptions& options, CommandContext* context)
{
    Q_UNUSED(options)
    if (!archive()->upgrade())
        return context->fail(archive()->errorString());
    const ArchiveSchema::Readiness schema = archive()->schema();
    const QString where = archive()->location().toString();
    if (schema.found < schema.working)
        context->printLine(
            QStringLiteral("the archive %1 was brought from version %2 to version %3")
                .arg(where)
                .arg(schema.found)
                .arg(schema.working));
    else
        context->printLine(
            QStringLiteral("the archive %1 is at version %2").arg(where).arg(schema.working));
    return Done;
}

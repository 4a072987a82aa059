// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveAnnotateCommand.h"

#include "ArchiveListCommand.h"
#include "CommandContext.h"

// Stores the given site, operator and note texts for one recording, then reads it back, so that
// the printed line shows what the archive now holds.
int ArchiveAnnotateCommand::run(const CliOptions& options, CommandContext* context)
{
    ArchivedRecording recording;
    if (!archive()->annotate(options.id, options.site, options.operatorName, options.note) ||
        !archive()->find(options.id, &recording))
        return context->fail(archive()->errorString());
    context->printLine(ArchiveListCommand::lineFor(recording));
    return Done;
}

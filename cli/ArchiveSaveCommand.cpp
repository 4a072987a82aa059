// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveSaveCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "SaveCommand.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "ProblemTally.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

// Decodes archived recordings one at a time and has a BulkFileExporter write their files into the
// folder. prepare makes the folder before the archive's own preparation, so an unusable target
// ends the command first. run gathers the exporter's errors in a tally while the visit goes on,
// and SaveCommand::finish turns exporter and tally into the exit status.
int ArchiveSaveCommand::prepare(const CliOptions& options, CommandContext* context)
{
    const int folder = makeFolder(options.folder, context);
    return folder == Done ? ArchiveCommand::prepare(options, context) : folder;
}

int ArchiveSaveCommand::run(const CliOptions& options, CommandContext* context)
{
    int count = 0;
    if (!counted(options, context, &count))
        return Failed;

    BulkFileExporter exporter;
    // Made absolute first, since fromLocalFile would turn a relative path into a relative URL.
    exporter.setFolder(QUrl::fromLocalFile(QFileInfo(options.folder).absoluteFilePath()));
    ProblemTally problems;
    QObject::connect(&exporter, &BulkFileExporter::error, &exporter,
                     [&] { problems.add(exporter.errorString()); });
    int index = 0;
    bool decoded = true;
    // Oldest first, as the files of successive saves of a meter came to be.
    const bool listed = visited(
        options, context, true,
        [&](ArchivedRecording&& recording, const QByteArray& bytes) {
            // decoded stays true here, so that a cancellation is not taken for a recording that
            // could not be decoded.
            if (context->isCancelled())
                return false;
            ++index;
            context->progress()->show(
                QStringLiteral("recording %1 of %2").arg(index).arg(qMax(index, count)));
            const std::unique_ptr<DataEntry> entry(entryOf(recording, bytes, context));
            if (!entry) {
                decoded = false;
                return false;
            }
            // Tested after decoding, because isSaved works on the entry; a skipped recording has
            // still advanced index.
            if (options.newOnly && SaveCommand::isSaved(exporter, entry.get()))
                return true;
            if (recording.kind == DataEntry::Field)
                exporter.writeFieldFile(entry.get(), recording.isPublic);
            else
                exporter.writeAudioFile(entry.get());
            return true;
        },
        true);
    if (!listed || !decoded)
        return Failed;
    return SaveCommand::finish(exporter, problems, context);
}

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

#include <algorithm>
#include <memory>

int ArchiveSaveCommand::prepare(const CliOptions& options, CommandContext* context)
{
    const int folder = makeFolder(options.folder, context);
    return folder == Done ? ArchiveCommand::prepare(options, context) : folder;
}

int ArchiveSaveCommand::run(const CliOptions& options, CommandContext* context)
{
    QVector<ArchivedRecording> recordings;
    if (!listed(options, context, &recordings))
        return Failed;
    // Oldest first, as the files of successive saves of a meter came to be.
    std::reverse(recordings.begin(), recordings.end());

    BulkFileExporter exporter;
    exporter.setFolder(QUrl::fromLocalFile(QFileInfo(options.folder).absoluteFilePath()));
    ProblemTally problems;
    QObject::connect(&exporter, &BulkFileExporter::error, &exporter,
                     [&] { problems.add(exporter.errorString()); });
    for (int i = 0; i < recordings.size() && !context->isCancelled(); ++i) {
        const ArchivedRecording& recording = recordings.at(i);
        context->progress()->show(
            QStringLiteral("recording %1 of %2").arg(i + 1).arg(recordings.size()));
        const std::unique_ptr<DataEntry> entry(entryOf(recording, context));
        if (!entry)
            return Failed;
        if (options.newOnly && SaveCommand::isSaved(exporter, entry.get()))
            continue;
        if (recording.kind == DataEntry::Field)
            exporter.writeFieldFile(entry.get(), recording.isPublic);
        else
            exporter.writeAudioFile(entry.get());
    }
    return SaveCommand::finish(exporter, problems, context);
}

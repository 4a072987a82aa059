// SPDX-License-Identifier: GPL-3.0-or-later
#include "SaveCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "KorvaneDevice.h"
#include "ProblemTally.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Saves the meter's recordings by setting up a BulkFileExporter and letting it do the reading and
// writing. run() gives it the device, the folder and the list of entries, connects its signals to
// the problem tally and the progress line, and starts it. finish() then reads the results from the
// same exporter, so writeAll() has to be over when it returns.
int SaveCommand::prepare(const CliOptions& options, CommandContext* context)
{
    return makeFolder(options.folder, context);
}

int SaveCommand::run(const CliOptions& options, CommandContext* context)
{
    KorvaneDevice* device = context->device();
    BulkFileExporter exporter;
    exporter.setDevice(device);
    // Made absolute first, because a file URL does not resolve a relative path against the working
    // directory.
    exporter.setFolder(QUrl::fromLocalFile(QFileInfo(options.folder).absoluteFilePath()));

    QList<QObject*> entries = device->dataEntries();
    if (options.newOnly) {
        QList<QObject*> unsaved;
        for (QObject* object : qAsConst(entries)) {
            if (!isSaved(exporter, qobject_cast<DataEntry*>(object)))
                unsaved.append(object);
        }
        entries = unsaved;
    }
    exporter.setDataEntries(entries);

    ProblemTally problems;
    QObject::connect(&exporter, &BulkFileExporter::error, &exporter,
                     [&] { problems.add(exporter.errorString()); });
    QObject::connect(&exporter, &BulkFileExporter::progressChanged, &exporter,
                     [&] { context->progress()->show(progressLine(exporter)); });
    // The signal reaches the exporter only for a cancel from here on; an earlier one is caught by
    // the test of isCancelled() before the start.
    QObject::connect(context, &CommandContext::cancelled, &exporter, &BulkFileExporter::cancel);
    if (!context->isCancelled())
        exporter.writeAll();
    return finish(exporter, problems, context);
}

int SaveCommand::finish(const BulkFileExporter& exporter, const ProblemTally& problems,
                        CommandContext* context)
{
    context->progress()->clear();
    for (const QString& file : exporter.writtenFiles())
        context->printLine(QDir::toNativeSeparators(file));
    // A cancel outranks the problems: they are not mentioned then, only the number of files
    // written.
    if (context->isCancelled())
        return context->fail(
            QStringLiteral("cancelled; %1 files were written").arg(exporter.writtenFiles().size()),
            Interrupted);
    if (problems.count() == 0)
        return Done;
    return context->fail(problems.summary(QStringLiteral("problems")));
}

bool SaveCommand::isSaved(const BulkFileExporter& exporter, const DataEntry* entry)
{
    const QStringList files = exporter.targetFiles(entry);
    // all_of is true for an empty list, so without the first test an entry with no target files
    // would count as saved. With one of two files there the answer is false, and the recording is
    // exported again.
    return !files.isEmpty() && std::all_of(files.begin(), files.end(), [](const QString& file) {
        return QFileInfo::exists(file);
    });
}

QString SaveCommand::progressLine(const BulkFileExporter& exporter)
{
    const ExportProgress& progress = exporter.exportProgress();
    // The lone percent sign after %3 is printed as it stands, since no digit follows it.
    QString line = QStringLiteral("recording %1 of %2  %3 %  %4 of %5")
                       .arg(exporter.recordingIndex())
                       .arg(exporter.recordingCount())
                       .arg(exporter.percent())
                       .arg(ExportProgress::bytesText(progress.bytesDone()),
                            ExportProgress::bytesText(progress.bytesTotal()));
    const QString remaining = exporter.remainingText();
    if (!remaining.isEmpty())
        line += QStringLiteral("  %1 left").arg(remaining);
    return line;
}

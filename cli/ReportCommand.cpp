// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "RecordingReader.h"

#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "KorvaneDevice.h"
#include "ProblemTally.h"
#include "RecordingFileName.h"
#include "WholeFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

// Turns the meter's field recordings into PDF reports, one at a time. run() settles the list
// first, then has the context's reader load each recording and hands the loaded entry to write().
// A recording that cannot be read or written does not stop the others: read problems gather in the
// reader, write problems in a local tally, and finish() makes the message and exit status from
// both. A cancel ends the loop before the next recording.
int ReportCommand::prepare(const CliOptions& options, CommandContext* context)
{
    return makeFolder(options.folder, context);
}

int ReportCommand::run(const CliOptions& options, CommandContext* context)
{
    KorvaneDevice* device = context->device();
    RecordingReader* reader = context->reader();
    const FieldReport::Meter meter = FieldReport::Meter::of(device);

    // With --new-only, a recording whose report was there before the run is skipped; one that
    // shares its name with another's report written in this run is not.
    const QDir dir(options.folder);
    // Held so that an entry that a reconnected meter's new catalogue deletes while another is
    // read is seen.
    QList<QPointer<FieldDataEntry>> entries;
    for (QObject* object : device->dataEntries()) {
        auto* entry = qobject_cast<FieldDataEntry*>(object);
        // Tested for the whole list before the first write: inside the loop below, the second of
        // two recordings with the same file name would find the first one's report and be skipped.
        if (entry &&
            !(options.newOnly && QFileInfo::exists(dir.filePath(FieldReport::fileName(*entry)))))
            entries.append(entry);
    }
    ProblemTally failedWrites;
    int written = 0;
    for (int i = 0; i < entries.size() && !context->isCancelled(); ++i) {
        const QPointer<FieldDataEntry>& entry = entries.at(i);
        // The numbers count the filtered list: with four of six reports already there, the first
        // is 1 of 2. The entry can be deleted during the load, so the pointer is tested again
        // before it is dereferenced.
        if (!reader->load(entry, i + 1, entries.size()) || !entry)
            continue;
        QString failure;
        if (!write(dir, *entry, meter, context, &failure)) {
            failedWrites.add(failure);
            continue;
        }
        ++written;
    }
    return finish(written, failedWrites, reader->summary(), context);
}

int ReportCommand::finish(int written, const ProblemTally& failedWrites,
                          const QString& readProblems, CommandContext* context)
{
    context->progress()->clear();
    if (context->isCancelled())
        return context->fail(QStringLiteral("cancelled; %1 reports were written").arg(written),
                             Interrupted);
    // Read problems come first and failed writes only as a number, such as "; 2 reports not
    // written"; their own summary is used when there are no read problems.
    if (!readProblems.isEmpty())
        return context->fail(
            readProblems +
            (failedWrites.count() > 0
                 ? QStringLiteral("; %1 reports not written").arg(failedWrites.count())
                 : QString()));
    return failedWrites.count() == 0 ? Done : context->fail(failedWrites.summary());
}

bool ReportCommand::write(const QDir& dir, const FieldDataEntry& entry,
                          const FieldReport::Meter& meter, CommandContext* context, QString* error)
{
    const QString path = RecordingFileName::firstFree(
                             dir, RecordingFileName::stem(entry) + QStringLiteral("_report"),
                             QStringLiteral(".pdf")) +
                         QStringLiteral(".pdf");
    const WholeFileWriter::Result result =
        WholeFileWriter::write(path, FieldReport::render(entry, meter));
    if (!result.ok) {
        *error = result.message;
        return false;
    }
    context->printLine(QDir::toNativeSeparators(path));
    return true;
}

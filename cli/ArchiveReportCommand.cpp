// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveReportCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "ReportCommand.h"

#include "ArchivedReport.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"
#include "ProblemTally.h"
#include "SurveyReport.h"
#include "WholeFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <memory>
#include <vector>

// Turns archived field recordings into PDF reports, one file per recording or, with --combined,
// one survey file. prepare checks the target and loads the logo into m_logo ahead of
// ArchiveCommand::prepare, so that a bad path or image ends the command early. run fills m_meters
// first, because meterOf looks up each recording's meter there. It then decodes and writes one
// recording at a time through visited, or hands over to runCombined, which keeps all decoded
// recordings in memory until the survey is rendered.
int ArchiveReportCommand::prepare(const CliOptions& options, CommandContext* context)
{
    if (options.combined) {
        // With --combined, options.folder holds the path of the file to write, so an existing
        // folder of that name is refused.
        if (QFileInfo(options.folder).isDir())
            return context->fail(
                QStringLiteral("%1 is a folder: --combined writes one file, FILE.pdf")
                    .arg(QDir::toNativeSeparators(options.folder)),
                BadCommandLine);
        if (!options.logo.isEmpty()) {
            QImageReader reader(options.logo);
            if (!reader.read(&m_logo))
                return context->fail(
                    QStringLiteral("cannot read the logo %1: %2")
                        .arg(QDir::toNativeSeparators(options.logo), reader.errorString()));
        }
    } else {
        const int folder = makeFolder(options.folder, context);
        if (folder != Done)
            return folder;
    }
    return ArchiveCommand::prepare(options, context);
}

FieldReport::Meter ArchiveReportCommand::meterOf(const ArchivedRecording& recording) const
{
    // value() gives a default ArchiveMeter for a barcode that has no entry, so a recording of a
    // meter nobody has described still gets its report.
    return ArchivedReport::meterOf(recording, m_meters.value(recording.barcode));
}

int ArchiveReportCommand::run(const CliOptions& options, CommandContext* context)
{
    bool ok = false;
    for (const ArchiveMeter& meter : archive()->meters(&ok))
        m_meters.insert(meter.barcode, meter);
    // ok decides here, not the number of meters: an archive without any meter entry is no failure.
    if (!ok)
        return context->fail(archive()->errorString());
    if (options.combined)
        return runCombined(options, context);
    int count = 0;
    if (!counted(options, context, &count))
        return Failed;

    const QDir dir(options.folder);
    ProblemTally failedWrites;
    int written = 0;
    int index = 0;
    // Cleared when a recording cannot be had as a field entry. The callback can only stop the
    // visit, so this carries the reason out to the status below.
    bool decoded = true;
    const bool listed = visited(
        options, context, true, [&](ArchivedRecording&& recording, const QByteArray& bytes) {
            if (context->isCancelled())
                return false;
            // Audio recordings count too, though they get no report: field, audio, field shows
            // recording 1, then recording 3.
            ++index;
            if (recording.kind != DataEntry::Field)
                return true;
            // One recording decoded at a time: reading more newly archived rows than counted is no
            // reason to say "recording 41 of 40".
            context->progress()->show(
                QStringLiteral("recording %1 of %2").arg(index).arg(qMax(index, count)));
            const std::unique_ptr<DataEntry> entry(entryOf(recording, bytes, context));
            const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
            if (!field) {
                decoded = false;
                return false;
            }
            QString failure;
            // A report that cannot be written is tallied and the visit goes on, so one bad file
            // does not cost the others.
            if (!ReportCommand::write(dir, *field, meterOf(recording), context, &failure))
                failedWrites.add(failure);
            else
                ++written;
            return true;
        });
    if (!listed || !decoded)
        return Failed;
    return ReportCommand::finish(written, failedWrites, QString(), context);
}

int ArchiveReportCommand::runCombined(const CliOptions& options, CommandContext* context)
{
    QVector<ArchivedRecording> listing;
    if (!listed(options, context, &listing))
        return Failed;
    // Emptiness is tested on the list that becomes the survey, before anything is decoded or
    // written.
    const QVector<ArchivedRecording> recordings = ArchivedReport::surveyOrder(listing);
    if (recordings.isEmpty())
        return context->fail(
            QStringLiteral("no archived field recording matches the filters; nothing written"),
            NothingToReport);

    // entries owns the decoded recordings and parts points into them, so entries must live until
    // render has returned. Growth of the vector moves the unique_ptrs, not the objects they own,
    // and the pointers in parts stay valid.
    std::vector<std::unique_ptr<DataEntry>> entries;
    QVector<SurveyReport::Recording> parts;
    for (int i = 0; i < recordings.size(); ++i) {
        if (context->isCancelled())
            return context->fail(QStringLiteral("cancelled; nothing written"), Interrupted);
        context->progress()->show(
            QStringLiteral("recording %1 of %2").arg(i + 1).arg(recordings.size()));
        entries.emplace_back(entryOf(recordings.at(i), context));
        const auto* field = qobject_cast<const FieldDataEntry*>(entries.back().get());
        // The file is written after the loop, so leaving here or on cancellation leaves no part of
        // a survey behind.
        if (!field)
            return Failed;
        parts.append({field, meterOf(recordings.at(i))});
    }
    context->progress()->show(QStringLiteral("writing the survey report"));
    SurveyReport::Organisation organisation;
    organisation.name = options.organisation;
    organisation.logo = m_logo;
    // render runs as an argument, before write is entered: the whole survey exists in memory
    // before the target is touched.
    const WholeFileWriter::Result result =
        WholeFileWriter::write(options.folder, SurveyReport::render(organisation, parts));
    // The progress line goes first, so that neither the failure nor the printed path lands on it.
    context->progress()->clear();
    if (!result.ok)
        return context->fail(result.message);
    context->printLine(QDir::toNativeSeparators(options.folder));
    return Done;
}

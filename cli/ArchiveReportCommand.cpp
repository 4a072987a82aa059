#include "ArchiveReportCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "ReportCommand.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"
#include "FieldReport.h"

#include <QDir>
#include <QHash>

#include <memory>

int ArchiveReportCommand::prepare(const CliOptions& options, CommandContext* context)
{
    const int folder = makeFolder(options.folder, context);
    return folder == Done ? ArchiveCommand::prepare(options, context) : folder;
}

int ArchiveReportCommand::run(const CliOptions& options, CommandContext* context)
{
    QVector<ArchivedRecording> recordings;
    if (!listed(options, context, &recordings))
        return Failed;
    QHash<quint32, ArchiveMeter> meters;
    for (const ArchiveMeter& meter : archive()->meters())
        meters.insert(meter.barcode, meter);

    const QDir dir(options.folder);
    QString firstFailedWrite;
    int failedWrites = 0;
    int written = 0;
    for (int i = 0; i < recordings.size() && !context->isCancelled(); ++i) {
        const ArchivedRecording& recording = recordings.at(i);
        if (recording.kind != DataEntry::Field)
            continue;
        context->progress()->show(
            QStringLiteral("recording %1 of %2").arg(i + 1).arg(recordings.size()));
        const std::unique_ptr<DataEntry> entry(entryOf(recording, context));
        const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
        if (!field)
            return Failed;
        FieldReport::Meter meter;
        meter.barcode = DeviceID::barcodeText(recording.barcode);
        meter.firmwareVersion = recording.firmware;
        meter.name = meters.value(recording.barcode).name;
        meter.calibrated = meters.value(recording.barcode).calibrated;
        meter.site = recording.site;
        meter.operatorName = recording.operatorName;
        meter.note = recording.note;
        QString failure;
        if (!ReportCommand::write(dir, *field, meter, context, &failure)) {
            if (failedWrites++ == 0)
                firstFailedWrite = failure;
            continue;
        }
        ++written;
    }
    context->progress()->clear();
    if (context->isCancelled())
        return context->fail(QStringLiteral("cancelled; %1 reports were written").arg(written),
                             Interrupted);
    if (failedWrites > 1)
        firstFailedWrite += QStringLiteral(" (and %1 more)").arg(failedWrites - 1);
    return failedWrites == 0 ? Done : context->fail(firstFailedWrite);
}

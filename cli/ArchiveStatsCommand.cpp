// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveStatsCommand.h"

#include "CommandContext.h"
#include "JsonArrayStream.h"
#include "RecordingJson.h"
#include "StatsCommand.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"

#include <memory>

// Prints the statistics of archived field recordings while visiting them, as text blocks or as
// objects of one JSON array. Each recording is decoded, printed and freed within the callback, so
// memory use does not grow with the number of readings in the archive. The callback can only
// continue or stop, so status carries the reason for a stop out to the end of run.
int ArchiveStatsCommand::run(const CliOptions& options, CommandContext* context)
{
    JsonArrayStream json(stdout, context->progress());
    int printed = 0;
    int status = Done;
    const bool listed = visited(
        options, context, true, [&](ArchivedRecording&& recording, const QByteArray& bytes) {
            if (context->isCancelled()) {
                status = context->fail(QStringLiteral("cancelled"), Interrupted);
                return false;
            }
            if (recording.kind != DataEntry::Field)
                return true;
            // Gone, readings and all, before the next recording is decoded.
            const std::unique_ptr<DataEntry> entry(entryOf(recording, bytes, context));
            const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
            if (!field) {
                status = Failed;
                return false;
            }
            if (options.json) {
                QJsonObject object = RecordingJson::statistics(field);
                object.insert(QStringLiteral("id"), recording.id);
                object.insert(QStringLiteral("meter"), DeviceID::barcodeText(recording.barcode));
                json.add(object);
            } else {
                StatsCommand::printBlock(
                    QStringList{QStringLiteral("%1  meter %2")
                                    .arg(recording.id, DeviceID::barcodeText(recording.barcode))} +
                        StatsCommand::block(field),
                    printed == 0, context);
            }
            // Counts printed recordings, not visited ones: when an audio recording comes first,
            // the next field recording is still printed as the first block.
            ++printed;
            return true;
        });
    if (!listed)
        return Failed;
    if (status != Done)
        return status;
    // Reached after a complete visit only. With no matching recording it still runs, with no
    // object added.
    if (options.json)
        json.finish();
    return Done;
}

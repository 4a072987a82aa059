// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveStatsCommand.h"

#include "CommandContext.h"
#include "RecordingJson.h"
#include "StatsCommand.h"

#include "DeviceID.h"
#include "FieldDataEntry.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <memory>

// Decodes the archived field recordings one at a time and gathers their statistics as JSON objects
// or text blocks. Printing is left to one call at the end, so a cancel or a recording that cannot
// be decoded ends the command with no partial result on standard output.
int ArchiveStatsCommand::run(const CliOptions& options, CommandContext* context)
{
    QVector<ArchivedRecording> recordings;
    if (!listed(options, context, &recordings))
        return Failed;
    QJsonArray array;
    QStringList text;
    for (const ArchivedRecording& recording : qAsConst(recordings)) {
        if (context->isCancelled())
            return context->fail(QStringLiteral("cancelled"), Interrupted);
        if (recording.kind != DataEntry::Field)
            continue;
        const std::unique_ptr<DataEntry> entry(entryOf(recording, context));
        const auto* field = qobject_cast<const FieldDataEntry*>(entry.get());
        if (!field)
            return Failed;
        if (options.json) {
            QJsonObject object = RecordingJson::statistics(field);
            // A listing can span several meters, so each object gets the id and the barcode that
            // tell where it belongs.
            object.insert(QStringLiteral("id"), recording.id);
            object.insert(QStringLiteral("meter"), DeviceID::barcodeText(recording.barcode));
            array.append(object);
        } else {
            // The empty line goes between blocks, so the first one has none before it.
            if (!text.isEmpty())
                text << QString();
            text << QStringLiteral("%1  meter %2")
                        .arg(recording.id, DeviceID::barcodeText(recording.barcode))
                 << StatsCommand::block(field);
        }
    }
    StatsCommand::print(options.json, array, text);
    return Done;
}

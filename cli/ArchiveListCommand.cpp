// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveListCommand.h"

#include "CommandContext.h"
#include "JsonArrayStream.h"

#include "DeviceID.h"

// Prints the recordings that the filters take, handling each one as visited() hands it over
// instead of collecting a list first. run() picks lineFor() or jsonFor() by the json option. Both
// use the text helpers of the base class, so kind and address read the same in either form.
QString ArchiveListCommand::lineFor(const ArchivedRecording& recording)
{
    // Each arg() call fills the lowest-numbered markers still left, so the calls must follow the
    // order of the columns: id, barcode, three texts at once, then the bytes.
    QString line = QStringLiteral("%1  %2  %3  %4  %5  %6 bytes")
                       .arg(recording.id)
                       .arg(DeviceID::barcodeText(recording.barcode))
                       .arg(kindText(recording), startText(recording), addressText(recording))
                       .arg(recording.bytes);
    // Version 1 adds nothing to the line. The site comes last because it is unquoted: spaces in it
    // cannot shift another column.
    if (recording.version > 1)
        line += QStringLiteral("  version %1").arg(recording.version);
    if (!recording.site.isEmpty())
        line += QStringLiteral("  ") + recording.site;
    return line;
}

QJsonObject ArchiveListCommand::jsonFor(const ArchivedRecording& recording)
{
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    // QJsonObject keeps its keys sorted, so the order written here is not the order of the output.
    return QJsonObject{
        {QStringLiteral("id"), recording.id},
        {QStringLiteral("meter"), DeviceID::barcodeText(recording.barcode)},
        {QStringLiteral("kind"), kindText(recording)},
        {QStringLiteral("start"), recording.start.isValid()
                                      ? QJsonValue(recording.start.toString(Qt::ISODate))
                                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("address"), addressText(recording)},
        {QStringLiteral("bytes"), recording.bytes},
        {QStringLiteral("sha256"), recording.sha256},
        {QStringLiteral("site"), textOrNull(recording.site)},
        {QStringLiteral("operator"), textOrNull(recording.operatorName)},
        {QStringLiteral("note"), textOrNull(recording.note)},
        {QStringLiteral("imported"), recording.imported.toString(Qt::ISODate)},
        {QStringLiteral("version"), recording.version},
    };
}

int ArchiveListCommand::run(const CliOptions& options, CommandContext* context)
{
    JsonArrayStream json(stdout, context->progress());
    const bool listed =
        visited(options, context, false, [&](ArchivedRecording&& recording, const QByteArray&) {
            if (options.json)
                json.add(jsonFor(recording));
            else
                context->printLine(lineFor(recording));
            return true;
        });
    // visited() has already reported the error, so only the code is returned. finish() is reached
    // only after a walk without error, also when no recording matched.
    if (!listed)
        return Failed;
    if (options.json)
        json.finish();
    return Done;
}

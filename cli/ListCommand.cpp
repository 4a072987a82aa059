// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "RecordingJson.h"
#include "RecordingReader.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "FieldDataEntry.h"
#include "KorvaneDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>

// Lists the meter's catalogue on standard output, either as text lines or as one JSON array. run()
// takes a snapshot of the entries, reads each through the context's reader when --load is given,
// and passes the outcome on as `usable`. Text goes out entry by entry, while JSON is collected and
// written after the loop. The reader's problem count then decides the exit status.
QString ListCommand::lineFor(const DataEntry* entry, bool usable)
{
    QString line = QStringLiteral("%1  %2  %3")
                       .arg(RecordingJson::type(entry), RecordingJson::start(entry),
                            RecordingJson::address(entry));
    // Tested before `usable`: an entry whose read left it unloaded gets the plain line, not "bad
    // header".
    if (!entry->isLoaded())
        return line;
    if (!usable)
        return line + QStringLiteral("  bad header");
    if (const auto* field = qobject_cast<const FieldDataEntry*>(entry))
        return line + QStringLiteral("  %1 readings").arg(field->fieldReadings().size());
    if (const auto* audio = qobject_cast<const AudioDataEntry*>(entry)) {
        // The cast comes first so that the division keeps the fraction: 1.5 s prints as "1.500 s",
        // not "1.000 s".
        const double seconds = double(audio->rawData().size()) / AudioDataEntry::BytesPerSample /
                               AudioDataEntry::SampleRate;
        return line + QStringLiteral("  %1 s").arg(seconds, 0, 'f', 3);
    }
    return line;
}

int ListCommand::run(const CliOptions& options, CommandContext* context)
{
    // Each read runs the event loop, in which a reconnected meter's new catalogue deletes the
    // entries of the old one: they are held so that a deleted one is seen.
    QList<QPointer<DataEntry>> entries;
    for (QObject* object : context->device()->dataEntries()) {
        if (auto* entry = qobject_cast<DataEntry*>(object))
            entries.append(entry);
    }
    RecordingReader* reader = context->reader();
    QJsonArray array;
    for (int i = 0; i < entries.size() && !context->isCancelled(); ++i) {
        const QPointer<DataEntry>& entry = entries.at(i);
        bool usable = true;
        if (options.load) {
            usable = reader->load(entry, i + 1, entries.size());
            // The cancel may have cut this read short, so its entry is not listed.
            if (context->isCancelled())
                break;
        }
        if (!entry)
            continue; // gone: the reader has counted it
        if (options.json)
            array.append(RecordingJson::listing(entry, options.load, usable));
        else
            context->printLine(lineFor(entry, usable));
    }
    context->progress()->clear();
    // Returning here means a cancelled --json run writes no array at all, whereas text lines
    // already printed stay.
    if (context->isCancelled())
        return context->fail(QStringLiteral("cancelled"), Interrupted);
    if (options.json) {
        const QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        std::fflush(stdout);
    }
    // Failed reads do not stop the listing; they turn the status into Failed after the output is
    // written.
    return reader->problems() == 0 ? Done : context->fail(reader->summary());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatsCommand.h"

#include "CommandContext.h"
#include "ProgressLine.h"
#include "RecordingJson.h"
#include "RecordingReader.h"

#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"
#include "KorvaneDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cstdio>

namespace {

using Format = FieldStatisticsFormat;

// The negative width pads the label on the right to 20 characters, so values line up after 23
// characters; the longest label in use, "in alarm states 0-3", has 19. A longer one would push its
// value out of line.
QString line(const char* label, const QString& value)
{
    return QStringLiteral("  %1 %2").arg(QLatin1String(label), -20).arg(value);
}

QString atTime(const FieldStatistics::Extreme& extreme)
{
    if (!extreme.time.isValid()) // a recording without a time stamp
        return Format::percent(extreme.value);
    // Both texts go in with one arg() call, so a percent sign in the first cannot be taken for a
    // place marker when the second is filled in.
    return QStringLiteral("%1 at %2")
        .arg(Format::percent(extreme.value), Format::localTime(extreme.time));
}

} // namespace

QStringList StatsCommand::block(const FieldDataEntry* entry)
{
    const FieldStatistics s = entry->statistics();
    QStringList lines{
        QStringLiteral("field  %1  %2  %3")
            .arg(RecordingJson::start(entry), RecordingJson::address(entry),
                 s.isPublic ? QStringLiteral("public") : QStringLiteral("occupational"))};
    lines << line("readings", QString::number(s.readings));
    // Without readings the block is two lines, the heading and "readings 0", as there is nothing
    // to work the other figures out from.
    if (!s.hasReadings())
        return lines;
    QStringList inAlarm;
    for (qint64 seconds : s.secondsInAlarm)
        inAlarm << Format::duration(seconds);
    lines << line("duration", Format::duration(s.durationSeconds)) << line("peak", atTime(s.peak))
          << line("peak E-Field", atTime(s.peakE)) << line("peak H-Field", atTime(s.peakH))
          << line("mean", Format::percent(s.mean))
          << line("max six-minute avg", atTime(s.maxSixMinAvg))
          << line("above the limit", Format::duration(s.secondsAboveLimit))
          << line("in alarm states 0-3", inAlarm.join(QStringLiteral("  ")));
    return lines;
}

int StatsCommand::run(const CliOptions& options, CommandContext* context)
{
    RecordingReader* reader = context->reader();
    // Held so that an entry that a reconnected meter's new catalogue deletes while another is
    // read is seen.
    QList<QPointer<FieldDataEntry>> entries;
    for (QObject* object : context->device()->dataEntries()) {
        if (auto* entry = qobject_cast<FieldDataEntry*>(object))
            entries.append(entry);
    }
    QJsonArray array;
    QStringList text;
    // The loop needs no test for a cancel: once cancelled, the reader refuses every further load
    // at once, and the rest of the list is passed over without a read.
    for (int i = 0; i < entries.size(); ++i) {
        const QPointer<FieldDataEntry>& entry = entries.at(i);
        if (!reader->load(entry, i + 1, entries.size()) || !entry)
            continue;
        if (options.json) {
            array.append(RecordingJson::statistics(entry));
        } else {
            // The empty string becomes the blank line between two blocks when the lines are
            // joined. It goes in only before a later block, so a recording that failed to load
            // leaves no gap.
            if (!text.isEmpty())
                text << QString();
            text << block(entry);
        }
    }
    context->progress()->clear();
    // Has to come before print(), so that a cancelled run puts no partial result on standard
    // output.
    if (context->isCancelled())
        return context->fail(QStringLiteral("cancelled"), Interrupted);
    print(options.json, array, text);
    // What could be read has been printed by now; one failed recording still makes the whole run
    // end through fail().
    return reader->problems() == 0 ? Done : context->fail(reader->summary());
}

void StatsCommand::print(bool json, const QJsonArray& array, const QStringList& text)
{
    const QByteArray out = json ? QJsonDocument(array).toJson(QJsonDocument::Indented)
                                : (text.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // With no recordings, JSON still prints an empty array, so a script gets a valid document,
    // while the text form prints nothing instead of a stray newline.
    if (json || !text.isEmpty())
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

// Keeps no state between calls: the caller says which block is the first.
void StatsCommand::printBlock(const QStringList& lines, bool first, CommandContext* context)
{
    if (!first)
        context->printLine(QString());
    context->printLine(lines.join(QLatin1Char('\n')));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveCommand.h"

#include "CommandContext.h"

#include "DataEntry.h"

// Opens the archive that the options name and gives the commands built on this class their
// queries, decoding and texts. prepare() must succeed before any helper that reaches m_archive is
// called, since nothing else creates that object. Listing, visiting and counting all take their
// filter from filterOf(), so the same options select the same recordings. The helpers report an
// error through the context themselves and return false or null, so a caller must not report it
// again.
int ArchiveCommand::prepare(const CliOptions& options, CommandContext* context)
{
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::resolve(options.archive, &location, &error))
        return context->fail(error, BadCommandLine);
    m_archive = std::make_unique<Archive>();
    if (!m_archive->open(location))
        return context->fail(m_archive->errorString());
    return Done;
}

ArchiveFilter ArchiveCommand::filterOf(const CliOptions& options)
{
    ArchiveFilter filter;
    filter.barcode = options.meter;
    filter.since = options.since;
    filter.until = options.until;
    // Tests whether a site was given, not whether it has text, so an empty site on the command
    // line is still set in the filter.
    if (options.site)
        filter.site = *options.site;
    return filter;
}

bool ArchiveCommand::listed(const CliOptions& options, CommandContext* context,
                            QVector<ArchivedRecording>* out)
{
    bool ok = false;
    *out = m_archive->list(filterOf(options), &ok);
    if (!ok)
        context->fail(m_archive->errorString());
    return ok;
}

bool ArchiveCommand::visited(const CliOptions& options, CommandContext* context, bool withBytes,
                             const Archive::Visitor& take, bool oldestFirst)
{
    ArchiveFilter filter = filterOf(options);
    filter.oldestFirst = oldestFirst;
    const bool ok = m_archive->visit(filter, withBytes, take);
    if (!ok)
        context->fail(m_archive->errorString());
    return ok;
}

bool ArchiveCommand::counted(const CliOptions& options, CommandContext* context, int* count)
{
    *count = 0;
    // The visitor returns true each time, so it never cuts the walk short. After an error, count
    // holds only the recordings visited until then.
    return visited(options, context, false, [count](ArchivedRecording&&, const QByteArray&) {
        ++*count;
        return true;
    });
}

DataEntry* ArchiveCommand::entryOf(const ArchivedRecording& recording, CommandContext* context)
{
    bool ok = false;
    const QByteArray bytes = m_archive->bytes(recording.id, &ok);
    // Failure is judged by ok and not by the size of bytes, so an empty result with ok set still
    // goes on to decoding.
    if (!ok) {
        context->fail(m_archive->errorString());
        return nullptr;
    }
    return entryOf(recording, bytes, context);
}

DataEntry* ArchiveCommand::entryOf(const ArchivedRecording& recording, const QByteArray& bytes,
                                   CommandContext* context)
{
    DataEntry* entry = Archive::entryFor(recording, bytes);
    if (!entry)
        context->fail(QStringLiteral("recording %1 is of no known kind").arg(recording.id));
    return entry;
}

QString ArchiveCommand::startText(const ArchivedRecording& recording)
{
    if (!recording.start.isValid())
        return QStringLiteral("no time stamp");
    return QStringLiteral("%1  %2").arg(
        recording.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
        recording.start.toString(Qt::ISODate));
}

QString ArchiveCommand::addressText(const ArchivedRecording& recording)
{
    // Pads with zeros on the left to eight hex digits: address 0x37 gives 0x00000037.
    return QStringLiteral("0x%1").arg(recording.address, 8, 16, QLatin1Char('0'));
}

QString ArchiveCommand::kindText(const ArchivedRecording& recording)
{
    return recording.kind == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field");
}

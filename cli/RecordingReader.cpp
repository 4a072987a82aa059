// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingReader.h"

#include "ProgressLine.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "Device.h"
#include "EntryLoader.h"

bool RecordingReader::load(DataEntry* entry, int index, int count)
{
    if (m_cancelled)
        return false;
    if (!entry) {
        m_problems.add(QStringLiteral("could not read a recording: it went away before it was read "
                                      "(the meter was connected again)"));
        return false;
    }
    // Said before the read: the entry may not outlive it.
    const QString description = ProblemTally::describe(entry);
    const QString recording = QStringLiteral("recording %1 of %2").arg(index).arg(count);
    m_progress->show(recording);
    const QMetaObject::Connection reports =
        QObject::connect(entry, &DataEntry::loadProgressChanged, [this, entry, &recording] {
            m_progress->show(recording + QStringLiteral("  %1 %").arg(entry->loadProgress()));
        });
    m_reading = entry;
    const EntryLoader::Outcome outcome =
        EntryLoader::load(entry, m_device, false, BulkFileExporter::DefaultLoadTimeoutMs);
    m_reading = nullptr;
    QObject::disconnect(reports);
    if (m_cancelled)
        return false;

    // The loader has judged the read by the header check; the entry's valid flag would also
    // turn away a recording whose stamp could not be read, which is whole all the same.
    if (outcome == EntryLoader::Outcome::Loaded)
        return true;
    m_problems.add(
        QStringLiteral("could not read %1: %2").arg(description, EntryLoader::reason(outcome)));
    return false;
}

void RecordingReader::cancel()
{
    // The flag is set before the read is stopped, so load() finds it when the loader returns.
    m_cancelled = true;
    if (m_reading)
        m_reading->cancelLoad();
}

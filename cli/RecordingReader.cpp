// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingReader.h"

#include "ProgressLine.h"
#include "RecordingJson.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "Device.h"
#include "EntryLoader.h"

// Reads one recording per call and sorts the result three ways: there to use, a problem that is
// counted, or a cancel, which returns false without being counted. The caller goes on after a
// problem and asks summary() at the end. The cancelled flag is never reset, so a cancelled reader
// refuses every later call.
bool RecordingReader::load(DataEntry* entry, int index, int count)
{
    if (m_cancelled)
        return false;
    if (!entry) {
        addProblem(QStringLiteral("could not read a recording: it went away before it was read "
                                  "(the meter was connected again)"));
        return false;
    }
    // Said before the read: the entry may not outlive it.
    const QString description = describe(entry);
    const QString recording = QStringLiteral("recording %1 of %2").arg(index).arg(count);
    m_progress->show(recording);
    const QMetaObject::Connection reports =
        QObject::connect(entry, &DataEntry::loadProgressChanged, [this, entry, &recording] {
            m_progress->show(recording + QStringLiteral("  %1 %").arg(entry->loadProgress()));
        });
    // Set just for the length of the read, so that cancel(), called meanwhile, finds the entry to
    // stop. The QPointer turns null by itself if the entry is destroyed.
    m_reading = entry;
    const EntryLoader::Outcome outcome =
        EntryLoader::load(entry, m_device, false, BulkFileExporter::DefaultLoadTimeoutMs);
    m_reading = nullptr;
    // The slot refers to the local text recording, so it must not outlive this call. The
    // connection is ended by its handle because the entry may be gone by now.
    QObject::disconnect(reports);
    // Asked before the outcome, so a read that the cancel ended is not counted as a problem.
    if (m_cancelled)
        return false;

    // The loader has judged the read by the header check; the entry's valid flag would also
    // turn away a recording whose stamp could not be read, which is whole all the same.
    if (outcome == EntryLoader::Outcome::Loaded)
        return true;
    addProblem(
        QStringLiteral("could not read %1: %2").arg(description, EntryLoader::reason(outcome)));
    return false;
}

void RecordingReader::addProblem(const QString& problem)
{
    // The first text is kept and later ones only counted: after three problems summary() gives the
    // first and "(and 2 more)".
    if (m_problems++ == 0)
        m_firstProblem = problem;
}

void RecordingReader::cancel()
{
    // The flag is set before the read is stopped, so load() finds it when the loader returns.
    m_cancelled = true;
    if (m_reading)
        m_reading->cancelLoad();
}

QString RecordingReader::summary() const
{
    if (m_problems > 1)
        return m_firstProblem + QStringLiteral(" (and %1 more)").arg(m_problems - 1);
    return m_firstProblem;
}

QString RecordingReader::describe(const DataEntry* entry)
{
    const QString kind =
        entry->type() == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field");
    if (!entry->dateTime().isValid())
        return QStringLiteral("the %1 recording at %2 (no time stamp)")
            .arg(kind, RecordingJson::address(entry));
    return QStringLiteral("the %1 recording of %2")
        .arg(kind, entry->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

#include "RecordingReader.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "EntryLoader.h"
#include "KorvaneDevice.h"

bool RecordingReader::load(DataEntry* entry)
{
    const EntryLoader::Outcome outcome =
        EntryLoader::load(entry, m_device, false, BulkFileExporter::DefaultLoadTimeoutMs);
    QString problem;
    if (outcome != EntryLoader::Outcome::Loaded)
        problem = EntryLoader::reason(outcome);
    else if (!entry->isValid())
        problem = QStringLiteral("its data did not match its header");
    if (problem.isEmpty())
        return true;
    if (m_problems++ == 0)
        m_firstProblem = QStringLiteral("could not read %1: %2").arg(describe(entry), problem);
    return false;
}

QString RecordingReader::summary() const
{
    if (m_problems > 1)
        return m_firstProblem + QStringLiteral(" (and %1 more)").arg(m_problems - 1);
    return m_firstProblem;
}

QString RecordingReader::describe(const DataEntry* entry)
{
    return QStringLiteral("the %1 recording of %2")
        .arg(entry->type() == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field"),
             entry->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

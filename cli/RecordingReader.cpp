#include "RecordingReader.h"

#include "ProgressLine.h"

#include "BulkFileExporter.h"
#include "DataEntry.h"
#include "EntryLoader.h"
#include "KorvaneDevice.h"

bool RecordingReader::load(DataEntry* entry, int index, int count)
{
    if (m_cancelled)
        return false;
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

void RecordingReader::cancel()
{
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
    return QStringLiteral("the %1 recording of %2")
        .arg(entry->type() == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field"),
             entry->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

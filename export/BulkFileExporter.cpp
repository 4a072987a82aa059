// SPDX-License-Identifier: GPL-3.0-or-later
#include "BulkFileExporter.h"

#include "AudioDataEntry.h"
#include "DataEntry.h"
#include "Device.h"
#include "EntryLoader.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldSample.h"
#include "FieldTextWriter.h"
#include "ProblemTally.h"
#include "RecordingFileName.h"
#include "WholeFileWriter.h"

#include <algorithm>

namespace {

// Joins the recording's time stem with a suffix for its kind, so a field and an audio recording of
// the same time get different names. Another type yields an empty string; saveEntry() and
// targetFiles() turn such types away before a path is built from it.
QString stemOf(const DataEntry* dataEntry)
{
    const QString time = RecordingFileName::stem(*dataEntry);
    switch (dataEntry->type()) {
    case DataEntry::Field:
        return time + QStringLiteral("_data");
    case DataEntry::Audio:
        return time + QStringLiteral("_audio");
    default:
        return QString();
    }
}

} // namespace

BulkFileExporter::BulkFileExporter(QObject* parent) : QObject(parent), m_folder(QString())
{
    // Lets error() carry its argument through a queued connection, which needs the type registered
    // by name.
    qRegisterMetaType<QFile::FileError>();
}

// The setters ask this first because writeAll() lets the event loop run while it reads, so a call
// can arrive in the middle of an export.
bool BulkFileExporter::mayChange(const char* what) const
{
    if (!m_writing)
        return true;
    qWarning("A folder export is running; its %s stays as it is.", what);
    return false;
}

// The flag changes before the signal, so a slot that asks for the state sees the new one.
void BulkFileExporter::setRunning(bool running)
{
    m_writing = running;
    emit runningChanged();
}

bool BulkFileExporter::setFolder(QUrl folder)
{
    if (!mayChange("folder"))
        return false;
    m_folder = QDir(folder.isLocalFile() ? folder.toLocalFile() : QString());
    return true;
}

bool BulkFileExporter::setDataEntries(QList<QObject*> dataEntries)
{
    if (!mayChange("list of recordings"))
        return false;
    m_dataEntries.clear();
    // Kept as guarded pointers: an object deleted later leaves a null element, which writeAll()
    // takes as the sign that the list is out of date.
    for (QObject* object : qAsConst(dataEntries))
        m_dataEntries.append(object);
    return true;
}

bool BulkFileExporter::setDevice(QObject* deviceObject)
{
    if (!mayChange("meter"))
        return false;
    // An object that is no Device becomes null here; the export then fails at its start with the
    // "No meter" message.
    m_device = qobject_cast<Device*>(deviceObject);
    return true;
}

QList<QObject*> BulkFileExporter::dataEntries() const
{
    QList<QObject*> entries;
    // Deleted recordings come out as null elements, so the list keeps its length and order.
    for (const QPointer<QObject>& entry : m_dataEntries)
        entries.append(entry.data());
    return entries;
}

// Message and count are set before the signal, so a slot can read both. The message is that of the
// latest failure, while the count covers the whole run: a field recording whose two text files
// both fail adds 2.
void BulkFileExporter::fail(QFile::FileError error, const QString& message)
{
    m_errorString = message;
    ++m_errorCount;
    qWarning("%s", qUtf8Printable(message));
    emit this->error(error);
}

// Runs the export to its end before returning. False means only that another run was under way; a
// run with failures still returns true and, unless cancelled, ends with dataSaved(), so the error
// count tells how it went.
bool BulkFileExporter::writeAll()
{
    if (m_writing) {
        qWarning("A folder export is already running; the second one is ignored.");
        return false;
    }
    setRunning(true);
    m_writtenFiles.clear();
    m_errorString.clear();
    m_errorCount = 0;
    m_cancelRequested = false;
    m_cancelled = false;

    // A single deleted element stops the whole export: with one null among five recordings, none
    // of the five is saved. An empty list passes.
    const bool replaced = std::any_of(m_dataEntries.cbegin(), m_dataEntries.cend(),
                                      [](const QPointer<QObject>& entry) { return !entry; });
    // The folder check comes last, so an export refused for its meter or its list creates no
    // folder.
    if (!m_device) {
        fail(QFile::ReadError,
             QStringLiteral("No meter to read the recordings from; nothing was saved."));
    } else if (replaced) {
        // The meter was connected again and its index read afresh: what is left of the list
        // belongs to an earlier attachment.
        fail(QFile::ReadError, QStringLiteral("The meter's recordings were read again since the "
                                              "export was chosen; nothing was saved."));
    } else if (!m_folder.exists() && !QDir().mkpath(m_folder.absolutePath())) {
        fail(QFile::OpenError, QStringLiteral("Could not create the folder \"%1\"; nothing was "
                                              "saved.")
                                   .arg(QDir::toNativeSeparators(m_folder.absolutePath())));
    } else {
        // The list may lose entries while the event loop runs (a new catalogue deletes the old
        // one's): guarded pointers notice.
        QList<QPointer<DataEntry>> entries;
        for (const QPointer<QObject>& object : qAsConst(m_dataEntries)) {
            if (auto* entry = qobject_cast<DataEntry*>(object.data()))
                entries.append(entry);
            else
                qWarning("Skipped an element of the folder export that is no recording.");
        }
        // One size per entry, in the same order, because beginRecording() passes the loop index to
        // m_progress. No event loop has run since the list was built, so no pointer is null yet.
        QVector<qint64> expected;
        for (const QPointer<DataEntry>& entry : qAsConst(entries))
            expected.append(entry->expectedBytes());
        m_clock.start();
        m_progress.start(expected, 0);
        // Once the meter is gone or the program ends, no further read can end well: each
        // recording left is reported without waiting for it.
        EntryLoader::Outcome stop = EntryLoader::Outcome::Loaded;
        for (int i = 0; i < entries.size() && !m_cancelRequested; ++i) {
            beginRecording(i, entries.at(i));
            emit progress(i + 1, entries.size());
            // Slots of the two signals just emitted may have called cancel(); checking again keeps
            // a new read from starting.
            if (m_cancelRequested)
                break;
            if (!entries.at(i)) {
                fail(QFile::ReadError,
                     QStringLiteral("A recording went away before it could be saved."));
            } else if (stop != EntryLoader::Outcome::Loaded) {
                failEntry(entries.at(i), stop);
            } else {
                const EntryLoader::Outcome outcome = saveEntry(entries.at(i));
                // Only these two outcomes carry over to the rest. If the second of three
                // recordings ends as Disconnected, the third is reported with the same reason and
                // the count is 2; after a timeout the next one is still tried.
                if (outcome == EntryLoader::Outcome::Disconnected ||
                    outcome == EntryLoader::Outcome::Interrupted)
                    stop = outcome;
            }
            // The recording may have been deleted during its own read, in which case it counts
            // with 0 bytes.
            m_progress.finishRecording(entries.at(i) ? entries.at(i)->bytesRead() : 0);
            emit progressChanged();
        }
    }

    // Set before runningChanged() goes out, so its slots can already tell a cancelled run. The
    // closing signal follows once the setters accept changes again.
    m_cancelled = m_cancelRequested;
    setRunning(false);
    if (m_cancelled)
        emit cancelled();
    else
        emit dataSaved();
    return true;
}

void BulkFileExporter::cancel()
{
    if (!m_writing || m_cancelRequested)
        return;
    qInfo("Folder export cancelled.");
    m_cancelRequested = true;
    // Set only while saveEntry() waits for a read; at other moments the flag alone ends the loop.
    if (m_reading)
        m_reading->cancelLoad();
}

void BulkFileExporter::beginRecording(int index, const DataEntry* dataEntry)
{
    m_progress.beginRecording(index);
    m_recordingKind = !dataEntry                              ? QString()
                      : dataEntry->type() == DataEntry::Audio ? QStringLiteral("audio")
                                                              : QStringLiteral("field");
    m_recordingStart = dataEntry ? dataEntry->dateTime() : QDateTime();
    emit progressChanged();
}

// Empty outside an export and while m_progress gives a negative value, meaning no estimate.
QString BulkFileExporter::remainingText() const
{
    if (!m_writing)
        return QString();
    const qint64 remaining = m_progress.remainingMs(m_clock.elapsed());
    return remaining < 0 ? QString() : ExportProgress::durationText(remaining);
}

// Timeouts and interruptions have their own file error codes; every other outcome is reported as a
// read error.
void BulkFileExporter::failEntry(const DataEntry* dataEntry, EntryLoader::Outcome outcome)
{
    QFile::FileError code = QFile::ReadError;
    if (outcome == EntryLoader::Outcome::TimedOut)
        code = QFile::TimeOutError;
    else if (outcome == EntryLoader::Outcome::Interrupted)
        code = QFile::AbortError;
    fail(code, QStringLiteral("Could not save %1: %2.")
                   .arg(ProblemTally::describe(dataEntry), EntryLoader::reason(outcome)));
}

// Returns how the read ended, not the write: a file that cannot be written is reported by
// saveFile(), yet the outcome stays Loaded and the loop goes on.
EntryLoader::Outcome BulkFileExporter::saveEntry(DataEntry* dataEntry)
{
    if (dataEntry->type() != DataEntry::Field && dataEntry->type() != DataEntry::Audio)
        return EntryLoader::Outcome::Loaded;
    // The recording can be deleted while load() runs the event loop, so the raw pointer may be
    // used afterwards only once this guard is checked.
    QPointer<DataEntry> guard(dataEntry);
    m_reading = dataEntry;
    const QMetaObject::Connection reports =
        connect(dataEntry, &DataEntry::loadProgressChanged, this, [this, dataEntry] {
            m_progress.update(dataEntry->bytesRead(), dataEntry->bytesExpected());
            emit progressChanged();
        });
    EntryLoader::Outcome outcome = EntryLoader::load(dataEntry, m_device, true, m_loadTimeoutMs);
    disconnect(reports);
    m_reading = nullptr;
    if (m_cancelRequested)
        return outcome; // nothing more is written, whatever became of the read
    // A completed read is not enough: the recording must still exist to be written, and the meter
    // is asked for isPublic() below.
    if (outcome == EntryLoader::Outcome::Loaded && !guard)
        outcome = EntryLoader::Outcome::Gone;
    else if (outcome == EntryLoader::Outcome::Loaded && !m_device)
        outcome = EntryLoader::Outcome::Disconnected;
    if (outcome != EntryLoader::Outcome::Loaded) {
        // failEntry() describes the recording from its object, so a deleted one gets a fixed
        // message instead.
        if (guard)
            failEntry(dataEntry, outcome);
        else
            fail(QFile::ReadError,
                 QStringLiteral("A recording went away while it was read; it was not saved."));
        return outcome;
    }
    if (dataEntry->type() == DataEntry::Field)
        writeFieldFile(dataEntry, m_device->isPublic());
    else
        writeAudioFile(dataEntry);
    return outcome;
}

QString BulkFileExporter::uniqueBaseName(const DataEntry* dataEntry, const QString& extension) const
{
    return RecordingFileName::firstFree(m_folder, stemOf(dataEntry), extension);
}

// Gives the plain names, without the search for a free one that uniqueBaseName() does, so the
// written files can be named differently.
QStringList BulkFileExporter::targetFiles(const DataEntry* dataEntry) const
{
    if (!dataEntry)
        return {};
    const QString base = m_folder.absolutePath() + QLatin1Char('/') + stemOf(dataEntry);
    switch (dataEntry->type()) {
    case DataEntry::Field:
        return {base + QStringLiteral(".csv"), base + QStringLiteral(".tsv")};
    case DataEntry::Audio:
        return {base + QStringLiteral(".wav")};
    default:
        return {};
    }
}

bool BulkFileExporter::saveFile(const QString& path, const QByteArray& data)
{
    const WholeFileWriter::Result result = WholeFileWriter::write(path, data);
    if (!result.ok) {
        fail(result.error, QStringLiteral("Could not write \"%1\": %2").arg(path, result.message));
        return false;
    }
    // Listed only after a successful write, so failed paths never appear among the written files.
    m_writtenFiles.append(path);
    return true;
}

bool BulkFileExporter::writeFieldFile(DataEntry* dataEntry, bool isPublic)
{
    auto* field = qobject_cast<FieldDataEntry*>(dataEntry);
    if (!field)
        return false;
    const QString base = uniqueBaseName(field, QStringLiteral(".csv"));
    const QVector<FieldSample> samples = FieldSample::of(field->fieldReadings());

    FieldTextWriter comma(QByteArrayLiteral(","));
    const bool commaSaved =
        saveFile(base + QStringLiteral(".csv"), comma.document(samples, isPublic, true));
    FieldTextWriter tab(QByteArrayLiteral("\t"));
    // Written even if the comma file failed; joining the two calls with && directly would skip it.
    const bool tabSaved =
        saveFile(base + QStringLiteral(".tsv"), tab.document(samples, isPublic, true));
    return commaSaved && tabSaved;
}

bool BulkFileExporter::writeAudioFile(DataEntry* dataEntry)
{
    auto* audio = qobject_cast<AudioDataEntry*>(dataEntry);
    if (!audio)
        return false;
    const QString base = uniqueBaseName(audio, QStringLiteral(".wav"));
    return saveFile(base + QStringLiteral(".wav"), audio->wavData());
}

// Works on its own copy of the array: the caller's stays as it was and must be replaced by the
// result.
QByteArray BulkFileExporter::writeFieldHeading(QByteArray data, QString separator, bool isPublic)
{
    FieldTextWriter(separator.toUtf8()).appendHeader(data, isPublic);
    return data;
}

QByteArray BulkFileExporter::writeFieldReading(FieldReading* reading, QByteArray data,
                                               QString separator)
{
    // A null reading adds no line, and the data comes back unchanged.
    if (reading)
        FieldTextWriter(separator.toUtf8()).appendLine(data, FieldSample::of(*reading));
    return data;
}

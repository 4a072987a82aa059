// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveImporter.h"

#include "ArchiveHistory.h"
#include "FieldDataEntry.h"
#include "KorvaneDevice.h"
#include "RecordingArea.h"
#include "RecordingRead.h"

#include <QSysInfo>

#include <algorithm>
#include <memory>

namespace {

// Moves recordings into an archive, from a meter or from another archive, and tallies the outcomes
// in an ImportCounts. Both ways begin with start(), which clears the results of the previous run,
// and pass each store result through count(). The meter path runs one read ahead: startNextRead()
// passes over what needs no reading and launches a read, importFrom() waits for it, launches the
// following one and only then stores the bytes in hand. Failures go to problem(), and a failed
// recording ends the run only when the meter is disconnected.
QString describe(const ArchivedRecording& recording)
{
    const QString kind =
        recording.kind == DataEntry::Audio ? QStringLiteral("audio") : QStringLiteral("field");
    // The address identifies a recording that has no usable stamp. It is padded to eight hex
    // digits, so 0x1a2b is shown as 0x00001a2b.
    if (!recording.start.isValid())
        return QStringLiteral("the %1 recording at 0x%2 (no valid stamp)")
            .arg(kind)
            .arg(recording.address, 8, 16, QLatin1Char('0'));
    return QStringLiteral("the %1 recording of %2")
        .arg(kind, recording.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

} // namespace

ArchiveImporter::ArchiveImporter(Archive* archive, QObject* parent)
    : QObject(parent), m_archive(archive)
{
}

// A cancel() made before the run begins is dropped here; it has to come while the run is under
// way. The full read setting and the timeout carry over from run to run.
void ArchiveImporter::start()
{
    m_cancelled = false;
    m_firstProblem.clear();
    m_problems = 0;
    m_versionNotes.clear();
}

// The flag is what the loops test between recordings. m_read is set only while importFrom() waits
// for a read, and that read is then told to stop as well.
void ArchiveImporter::cancel()
{
    m_cancelled = true;
    if (m_read)
        m_read->cancel();
}

void ArchiveImporter::problem(const QString& text)
{
    // The count is compared before it is raised, so only the first text is kept while later ones
    // just add to the number.
    if (m_problems++ == 0)
        m_firstProblem = text;
}

QString ArchiveImporter::errorString() const
{
    // With three problems the text is the first one followed by "(and 2 more problems)".
    if (m_problems > 1)
        return m_firstProblem + QStringLiteral(" (and %1 more problems)").arg(m_problems - 1);
    return m_firstProblem;
}

void ArchiveImporter::count(Archive::StoreOutcome outcome, const ArchivedRecording& recording,
                            Archive* target, ImportCounts* counts)
{
    switch (outcome) {
    case Archive::StoreOutcome::Added:
        ++counts->added;
        break;
    case Archive::StoreOutcome::Updated:
        ++counts->updated;
        break;
    case Archive::StoreOutcome::Unchanged:
        ++counts->unchanged;
        break;
    case Archive::StoreOutcome::Version:
        ++counts->versions;
        // A further version is a kept recording, not a problem: it gets a note of its own and
        // leaves errorString() as it was.
        m_versionNotes << QStringLiteral("%1 differs from the archived bytes: kept as a further "
                                         "version")
                              .arg(describe(recording));
        break;
    case Archive::StoreOutcome::Failed:
        ++counts->failed;
        problem(QStringLiteral("could not store %1: %2")
                    .arg(describe(recording), target->errorString()));
        break;
    }
}

ImportCounts ArchiveImporter::importFrom(KorvaneDevice* device)
{
    // The list is built before the other overload checks the device, so a null device must not be
    // asked for its entries here.
    return importFrom(device, device ? device->dataEntries() : QList<QObject*>());
}

ImportCounts ArchiveImporter::importFrom(KorvaneDevice* device, const QList<QObject*>& entries)
{
    start();
    ImportCounts counts;
    if (!m_archive || !device)
        return counts;
    if (!device->hasAllHeaders()) {
        // Without the whole index the newest recording of an area is not known.
        problem(QStringLiteral("the meter's index of recordings is not complete"));
        ++counts.failed;
        return counts;
    }

    // What the meter told about itself in the handshake, the same for all its recordings.
    ArchivedRecording meter;
    // This is a template: startNextRead() copies it into each recording and then fills in kind,
    // stamp, address and the other fields that differ.
    meter.barcode = device->deviceID()->barcode();
    meter.identity = device->deviceID()->id();
    meter.databaseId = device->deviceID()->databaseID();
    meter.hardwareVersion = device->deviceID()->hardwareVersion();
    meter.firmware = device->codeVersion()->humanize();
    meter.bootloader = device->bootloaderVersion()->humanize();
    meter.host = QSysInfo::machineHostName();
    meter.user = ArchiveHistory::systemUser();
    meter.program =
        QStringLiteral("Korvane %1").arg(QStringLiteral(KORVANE_ARCHIVE_PROGRAM_VERSION));

    // The read of each recording goes to the meter before the one read last is stored: the link
    // works while the archive writes (a commit waits for the disk).
    std::unique_ptr<PendingRead> next = startNextRead(device, entries, 0, meter, &counts);
    while (next && !m_cancelled) {
        // The move leaves next null, so the loop ends after this recording unless a further read
        // is started below.
        const std::unique_ptr<PendingRead> current = std::move(next);
        m_read = current->read.get();
        const RecordingRead::Outcome outcome = current->read->wait();
        m_read = nullptr;
        // An interrupted read is neither counted nor stored, so its partial bytes never reach the
        // archive.
        if (outcome == RecordingRead::Outcome::Interrupted)
            break;
        ArchivedRecording& recording = current->recording;
        if (outcome != RecordingRead::Outcome::Loaded) {
            ++counts.failed;
            problem(QStringLiteral("could not read %1: %2")
                        .arg(describe(recording), RecordingRead::reason(outcome)));
            // With the meter gone no further read is started; the recordings stored before this
            // one stay in the archive.
            if (outcome == RecordingRead::Outcome::Disconnected)
                break;
            next = startNextRead(device, entries, current->index + 1, meter, &counts);
            continue;
        }
        // Entries passed over in this call are reported at once, so recordingDone() can come out
        // of order: when entry 1 has just been read and entry 2 is already archived, 2 is reported
        // before 1.
        if (!m_cancelled)
            next = startNextRead(device, entries, current->index + 1, meter, &counts);
        // The end address is stored with the bytes because a later run hands both to resumeFrom()
        // when the recording may have grown.
        recording.endAddress = current->read->endAddress();
        recording.imported = QDateTime::currentDateTimeUtc();
        count(m_archive->store(recording, current->read->bytes()), recording, m_archive, &counts);
        emit recordingDone(current->index + 1, entries.size());
    }
    return counts;
}

// Walks the entries until one needs a read. Those settled on the way are counted here, as
// unchanged or failed, so the caller must not count them again. Null is also the result after a
// cancel().
std::unique_ptr<ArchiveImporter::PendingRead>
ArchiveImporter::startNextRead(KorvaneDevice* device, const QList<QObject*>& entries, int from,
                               const ArchivedRecording& meter, ImportCounts* counts)
{
    for (int i = from; i < entries.size() && !m_cancelled; ++i) {
        const auto* entry = qobject_cast<const DataEntry*>(entries.at(i));
        // Objects that are no data entry, or have no defined type, are passed over without being
        // counted.
        if (!entry || entry->type() == DataEntry::Undefined)
            continue;
        emit progress(i + 1, entries.size());

        auto pending = std::make_unique<PendingRead>();
        pending->index = i;
        ArchivedRecording& recording = pending->recording;
        recording = meter;
        recording.kind = entry->type();
        recording.start = entry->dateTime().toUTC();
        recording.address = quint32(entry->absoluteAddress());
        // Of the meter's whole index: the entries to read may be a few of them.
        recording.growing = RecordingArea::isLastOfArea(device->dataEntries(), entry);
        // Only a field entry carries a public mark of its own; other kinds take the one of the
        // device.
        const auto* field = qobject_cast<const FieldDataEntry*>(entry);
        recording.isPublic = field ? field->isFieldDataPublic() : device->isPublic();

        QByteArray archivedBytes;
        quint32 archivedEnd = 0;
        // For a full read or an invalid stamp there is no lookup: archivedBytes stays empty and
        // the read starts from the beginning.
        if (!m_fullRead && recording.start.isValid()) {
            ArchivedRecording archived;
            if (m_archive->current(recording.barcode, recording.kind, recording.start,
                                   recording.address, &archived)) {
                // A recording that was not the last of its area when it was archived counts as
                // finished, so no exchange with the meter is spent on it.
                if (!archived.growing) {
                    ++counts->unchanged;
                    emit recordingDone(i + 1, entries.size());
                    continue;
                }
                bool ok = false;
                // The archived bytes are the start that the read continues from. If they cannot be
                // loaded the entry counts as failed, and is not read from the beginning instead.
                archivedBytes = m_archive->bytes(archived.id, &ok);
                if (!ok) {
                    ++counts->failed;
                    problem(m_archive->errorString());
                    continue;
                }
                archivedEnd = archived.endAddress;
            } else if (!m_archive->errorString().isEmpty()) {
                // A false result from current() with an error text is a failed lookup, not an
                // absent recording. With an empty text the recording is taken as new and is read
                // in full.
                ++counts->failed;
                problem(m_archive->errorString());
                continue;
            }
        }

        pending->read = std::make_unique<RecordingRead>(recording.kind, recording.address,
                                                        quint32(entry->readBound()));
        if (!archivedBytes.isEmpty()) {
            pending->read->resumeFrom(archivedBytes, archivedEnd);
            // The read shares the bytes and adds to them on the worker thread once it starts:
            // this thread lets go of them before.
            archivedBytes.clear();
        }
        connect(pending->read.get(), &RecordingRead::progress, this,
                &ArchiveImporter::readProgress);
        // A meter that is gone already would never answer, nor tell of its end again.
        pending->read->start(device->isConnected() ? device : nullptr, m_readTimeoutMs);
        return pending;
    }
    return nullptr;
}

ImportCounts ArchiveImporter::copyFrom(Archive* source)
{
    start();
    ImportCounts counts;
    if (!m_archive || !source)
        return counts;
    bool ok = false;
    QVector<ArchivedRecording> recordings = source->list(ArchiveFilter(), &ok);
    if (!ok) {
        problem(source->errorString());
        return counts;
    }
    // Oldest first, each version after the one before it, so that versions keep their order.
    std::reverse(recordings.begin(), recordings.end());
    // The sort is stable, so recordings of the same version keep the order of the reversed list. A
    // (version 1), B (version 2), C (version 1) becomes A, C, B.
    std::stable_sort(recordings.begin(), recordings.end(),
                     [](const ArchivedRecording& a, const ArchivedRecording& b) {
                         return a.version < b.version;
                     });
    for (int i = 0; i < recordings.size() && !m_cancelled; ++i) {
        emit progress(i + 1, recordings.size());
        const ArchivedRecording& recording = recordings.at(i);
        // Bytes are loaded one recording at a time, and a failure here costs only this recording;
        // the copy goes on with the next.
        const QByteArray bytes = source->bytes(recording.id, &ok);
        if (!ok) {
            ++counts.failed;
            problem(source->errorString());
            continue;
        }
        count(m_archive->store(recording, bytes), recording, m_archive, &counts);
        emit recordingDone(i + 1, recordings.size());
    }

    // A meter's name and calibration date, where the target has none.
    for (const ArchiveMeter& meter : source->meters()) {
        // After a cancel() the remaining meters are passed over. A meter with neither name nor
        // date has nothing to bring along.
        if (m_cancelled || (meter.name.isEmpty() && !meter.calibrated.isValid()))
            continue;
        ArchiveMeter known;
        const bool present = m_archive->meter(meter.barcode, &known);
        // An optional left unset marks a value that is not to be written. If the target knows the
        // name but not the date, only calibrated is filled, and the target's name stays out of the
        // call.
        std::optional<QString> name;
        std::optional<QDate> calibrated;
        if (!meter.name.isEmpty() && (!present || known.name.isEmpty()))
            name = meter.name;
        if (meter.calibrated.isValid() && (!present || !known.calibrated.isValid()))
            calibrated = meter.calibrated;
        if ((name || calibrated) && !m_archive->setMeter(meter.barcode, name, calibrated))
            problem(m_archive->errorString());
    }
    return counts;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanearchiveimport_global.h"

#include "Archive.h"
#include "ImportCounts.h"
#include "RecordingRead.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class KorvaneDevice;

// Fills an archive: from a meter's catalogue, or from another archive.
//
// From a meter, only what is new is read: a recording already archived is skipped after the
// catalogue walk, except one that was the newest of its area when it was read, which may have
// grown since: its read goes on where it stopped (one exchange when nothing was added) and the
// longer bytes replace the archived ones. A recording whose stamp is invalid has no key without
// its bytes: it is read each time, and stored only when its bytes are new. A full read
// (setFullRead) reads every recording again and keeps bytes that differ from the archived ones
// as a further version. Each recording is stored in a transaction of its own, as soon as it is
// read (while the meter already delivers the next one).
//
// From another archive, what the target lacks is copied, with where and when it was first
// imported and what users wrote about it.
//
// Both run on the caller's thread (the archive's) and return when done; cancel() ends them after
// the recording in hand (a read under way ends at its next exchange), keeping all stored so far.
class KORVANEARCHIVEIMPORT_EXPORT ArchiveImporter : public QObject
{
    Q_OBJECT

public:
    // How long a read may go without any reply from the meter before it is given up.
    static constexpr int DefaultReadTimeoutMs = RecordingRead::DefaultTimeoutMs;

    explicit ArchiveImporter(Archive* archive, QObject* parent = nullptr);

    void setFullRead(bool fullRead) { m_fullRead = fullRead; }
    void setReadTimeout(int milliseconds) { m_readTimeoutMs = milliseconds; }

    // The device's catalogue must be complete (hasAllHeaders()).
    ImportCounts importFrom(KorvaneDevice* device);
    // Only the given recordings of the device's catalogue (a program that archives one at a
    // time, between the reads its user asks for); progress counts these.
    ImportCounts importFrom(KorvaneDevice* device, const QList<QObject*>& entries);
    ImportCounts copyFrom(Archive* source);

    void cancel();
    bool wasCancelled() const { return m_cancelled; }

    // The first problem in full, with how many more there were; empty without problems.
    QString errorString() const;
    // One line per further version kept ("... differs from the archived bytes: kept as 3k9x...").
    QStringList versionNotes() const { return m_versionNotes; }

signals:
    // Recording index (1-based) of count is being read (or copied).
    void progress(int index, int count);
    // Recording index of count is done with (stored, skipped or failed).
    void recordingDone(int index, int count);
    // The read of the current recording: bytes of memory covered against those expected.
    void readProgress(qint64 bytesRead, qint64 bytesExpected);

private:
    // A recording's read handed to the meter, with what is known of the recording.
    struct PendingRead
    {
        int index = 0; // in the device's list of entries
        ArchivedRecording recording;
        std::unique_ptr<RecordingRead> read;
    };

    // Starts the read of the first recording from index `from` on that is to be read, counting
    // those skipped on the way; null when none is left.
    std::unique_ptr<PendingRead> startNextRead(KorvaneDevice* device,
                                               const QList<QObject*>& entries, int from,
                                               const ArchivedRecording& meter,
                                               ImportCounts* counts);
    void count(Archive::StoreOutcome outcome, const ArchivedRecording& recording, Archive* target,
               ImportCounts* counts);
    void problem(const QString& text);
    void start();

    QPointer<Archive> m_archive;
    bool m_fullRead = false;
    int m_readTimeoutMs = DefaultReadTimeoutMs;
    bool m_cancelled = false;
    QPointer<RecordingRead> m_read;
    QString m_firstProblem;
    int m_problems = 0;
    QStringList m_versionNotes;
};

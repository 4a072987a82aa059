// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Archive.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <vector>

class QSqlQuery;

// The rules by which one read of a recording is stored, inside a write transaction the caller
// holds (Archive::store()). Under the recording's key (the meter, the kind, the address and the
// start stamp; without a valid stamp, the hash of the bytes) the archive keeps version 1 and
// further versions for other bytes:
//   1. bytes archived already change nothing (a recording once closed is marked closed, and
//      what users wrote fills the fields the archive has empty);
//   2. longer bytes that begin with those of a recording that was still being written are its
//      bytes from now on: what is new is added as a tail (ArchiveGrowth), never the other way
//      round;
//   3. a shorter start of archived bytes (an older read) adds nothing;
//   4. anything else is a new recording, or a further version beside those archived.
// On PostgreSQL two clients storing the same recording take turns (an advisory lock for the
// transaction).
class RecordingStore
{
public:
    // where names the archive in messages.
    RecordingStore(QSqlDatabase db, ArchiveSchema::Dialect dialect, const QString& where);

    Archive::StoreOutcome store(const ArchivedRecording& recording, const QByteArray& bytes);
    // The meter's row id, added if missing; -1 on an error.
    qint64 meterId(quint32 barcode);
    // The last problem, with the failing statement's reason.
    QString errorString() const { return m_error; }

private:
    // A version archived under the key.
    struct Stored
    {
        qint64 rowId = 0;
        QString uid;
        int version = 0;
        QString sha256;
        bool growing = false;
        bool grown = false; // it has tails
        QByteArray bytes;
    };

    bool lock(const ArchivedRecording& recording);
    bool lookUp(const ArchivedRecording& recording, qint64 meter, const QString& matchKey,
                std::vector<Stored>* rows);
    // What users wrote travels with a copy: it fills the fields this archive has empty.
    bool fillAnnotations(qint64 rowId, const ArchivedRecording& given);
    // A recording once closed is never reopened.
    bool markClosed(const Stored& row, const ArchivedRecording& given);
    Archive::StoreOutcome insert(const ArchivedRecording& given, const QByteArray& bytes,
                                 qint64 meter, const QString& matchKey,
                                 const std::vector<Stored>& rows);
    // Records the problem, with the reason of the query that failed.
    bool fail(const QString& what, const QSqlQuery& query);
    bool fail(const QString& what, const QString& why);

    QSqlDatabase m_db;
    ArchiveSchema::Dialect m_dialect;
    QString m_where;
    QString m_error;
};

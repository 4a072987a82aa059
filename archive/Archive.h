// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvanearchive_global.h"

#include "ArchiveChange.h"
#include "ArchiveConnection.h"
#include "ArchiveFilter.h"
#include "ArchiveLocation.h"
#include "ArchiveMeter.h"
#include "ArchiveSchema.h"
#include "ArchivedRecording.h"

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

class DataEntry;

// The archive: every recording read from a meter, kept for good as the meter gave it, in a
// SQLite file or a PostgreSQL database (ArchiveLocation), with what users add (site, operator,
// note; a meter's name and calibration date). Recordings are stored as raw bytes and decoded on
// the way out by the same code as a read from the meter (entry()), so whatever is made of an
// archived recording is byte for byte what the meter's read gives.
//
// A recording is known by its key: the meter, its kind, its start stamp and its address (for a
// recording without a valid stamp, the hash of its bytes in place of the stamp). Under one key
// the archive keeps version 1 and, when a later read gives other bytes, versions 2, 3, ... beside
// it. A recording that was the newest of its area when read and has grown since gains what is
// new after its bytes (ArchiveGrowth), only from longer bytes that begin with the archived ones;
// no stored byte is ever rewritten.
//
// What users write about a recording or a meter is a record that only grows (ArchiveHistory);
// the import names who stored the recording (on a server its database role).
//
// Each recording is written in a transaction of its own: an import that is killed leaves every
// recording stored before it whole and none half. SQLite runs in WAL mode with a busy time-out,
// so that two programs can import at once; a SQLite file on a network file system is refused
// (its locking is not safe there: a team shares a PostgreSQL server instead).
//
// An Archive holds one database connection (ArchiveConnection), which belongs to the thread that
// opened it: a background thread opens an Archive of its own on the same location. The archive
// answers the queries itself; RecordingStore holds the rules for storing, RecordingId makes ids
// and RecordingColumns names the columns of the table of recordings.
class KORVANEARCHIVE_EXPORT Archive : public QObject
{
    Q_OBJECT

public:
    enum class StoreOutcome
    {
        Added,
        Updated,
        Unchanged,
        Version,
        Failed,
    };

    // How long SQLite waits for another writer's transaction before it gives up.
    static constexpr int BusyTimeoutMs = ArchiveConnection::BusyTimeoutMs;

    explicit Archive(QObject* parent = nullptr);
    ~Archive() override;

    // Opens (and creates, or brings up to date) the archive at location. False with
    // errorString() saying why.
    bool open(const ArchiveLocation& location);
    void close();
    // The password open() gives a PostgreSQL server, for a program that keeps it itself (the
    // system's keychain, or memory for one run); empty: libpq finds one (PGPASSWORD, ~/.pgpass,
    // a service file) or the server asks for none. It stays out of the location, errorString()
    // and every message.
    void setPassword(const QString& password) { m_password = password; }
    // For opening another Archive on the same location (a background thread's).
    QString password() const { return m_password; }
    bool isOpen() const;
    // Brings the open archive to ArchiveSchema::CurrentVersion where open() left it older (a
    // role that is not the tables' owner works at the version it finds); false with
    // errorString() saying why it cannot.
    bool upgrade();
    // The archive's version as open() found it, and the one the program works at now.
    ArchiveSchema::Readiness schema() const { return m_schema; }
    // Why nothing can be written (a SQLite file in a folder the user cannot write: it is open for
    // reading), or empty.
    QString readOnlyReason() const { return m_readOnly; }
    ArchiveLocation location() const { return m_location; }
    // The last problem, one line, naming the location (never with a password: it holds none).
    QString errorString() const { return m_error; }

    // The recordings the filter takes, newest first (those without a valid stamp last).
    QVector<ArchivedRecording> list(const ArchiveFilter& filter = ArchiveFilter(),
                                    bool* ok = nullptr);
    // Hands take the recordings the filter takes one at a time, in the order list() gives them
    // (or oldest first, the untimed first, when the filter asks), each with its bytes as bytes()
    // gives them when withBytes (else empty): only one recording's bytes are held at a time.
    // take returns false to stop early. False (errorString()) on an error. take must not
    // query this archive: the rows are read as it goes.
    using Visitor = std::function<bool(ArchivedRecording&& recording, const QByteArray& bytes)>;
    bool visit(const ArchiveFilter& filter, bool withBytes, const Visitor& take);
    // One recording by its id (any case); false if there is none.
    bool find(const QString& id, ArchivedRecording* out);
    // The bytes as read: the recording's 7-byte header and its bytes after it. Bytes that no
    // longer match the hash they were archived with are never handed out: a damaged recording
    // is an error (damagedText()).
    QByteArray bytes(const QString& id, bool* ok = nullptr);
    // The recordings the filter takes whose stored bytes no longer match their hash, each
    // recomputed; checked (if given) counts the recordings looked at.
    QVector<ArchivedRecording> damaged(const ArchiveFilter& filter, int* checked = nullptr,
                                       bool* ok = nullptr);
    // "recording ID is damaged: its bytes no longer match the hash they were archived with"
    static QString damagedText(const QString& id);
    // The recording decoded as a read from the meter decodes it: a loaded FieldDataEntry or
    // AudioDataEntry, child of parent (null when there is no such recording).
    DataEntry* entry(const QString& id, QObject* parent = nullptr);
    static DataEntry* entryFor(const ArchivedRecording& recording, const QByteArray& bytes,
                               QObject* parent = nullptr);

    // Sets what users write about a recording; a field left out stays as it is, an empty text
    // clears it. A text with a NUL character is refused (no archive can keep one).
    bool annotate(const QString& id, const std::optional<QString>& site,
                  const std::optional<QString>& operatorName, const std::optional<QString>& note);
    // Sets a meter's name and calibration date (an invalid date clears it); a meter not archived
    // yet is added.
    bool setMeter(quint32 barcode, const std::optional<QString>& name,
                  const std::optional<QDate>& calibrated);
    bool meter(quint32 barcode, ArchiveMeter* out);
    QVector<ArchiveMeter> meters(bool* ok = nullptr);

    // What users wrote is never replaced: each change is kept, with when, who and by which
    // program, and the newest is the value (ArchiveHistory). A recording's record: its import
    // first, then every change of its site, operator and note, oldest first. Empty with ok false
    // (errorString() says why) for an unknown id.
    QVector<ArchiveChange> history(const QString& id, bool* ok = nullptr);
    // A meter's record: every change of its name and calibration date, oldest first.
    QVector<ArchiveChange> meterHistory(quint32 barcode, bool* ok = nullptr);
    // On a PostgreSQL server, run by the owner of the archive's tables: lets role read the
    // archive and add to it (import, annotate), or with readOnly only read it; nothing more, so
    // that what is stored cannot be changed or taken out by it (ArchiveAccess).
    bool grant(const QString& role, bool readOnly);

    // The newest version archived under the key of a recording with a valid stamp, and its bytes
    // when bytes is given; false when there is none (or on an error, which errorString() then
    // tells).
    bool current(quint32 barcode, DataEntry::EntryType kind, const QDateTime& start,
                 quint32 address, ArchivedRecording* out, QByteArray* bytes = nullptr);

    // Stores one read of a recording (the key, the meter's details and the provenance in
    // recording, its bytes as read) in one transaction, by the rules above. A recording without
    // provenance (imported invalid) is stamped now, by this host and user; an id given is kept
    // when the archive has no recording under it (copies keep their ids). Annotations given fill
    // those the archive does not have.
    StoreOutcome store(const ArchivedRecording& recording, const QByteArray& bytes);

    // The short id of a recording: 8 characters of Crockford's base32 (lower case) of the hash of
    // its key and version; longer only where an archive already holds that id.
    static QString makeId(const ArchivedRecording& recording, const QString& matchKey, int length);
    static QString sha256Hex(const QByteArray& bytes);
    // A problem as the archive says it: what failed, and why (the failing statement's reason).
    static QString problem(const QString& what, const QString& why);

    // The connection, for the archive's own tools and measurements.
    QSqlDatabase database() const;
    ArchiveSchema::Dialect dialect() const { return m_connection.dialect(); }

private:
    bool fail(const QString& what, const QString& why);
    // The conditions of a listing for the filter (but its site, which the program checks), with
    // their values; empty for none.
    static QString whereFor(const ArchiveFilter& filter, QVariantList* values);
    // The row id of the recording with the short id; false with why.
    bool rowIdOf(const QString& id, qint64* rowId, QString* why);

    ArchiveConnection m_connection;
    ArchiveLocation m_location;
    QString m_error;
    QString m_password;
    QString m_readOnly;
    ArchiveSchema::Readiness m_schema;
};

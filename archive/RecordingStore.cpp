// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingStore.h"

#include "ArchiveGrowth.h"
#include "ArchiveHistory.h"
#include "RecordingColumns.h"
#include "RecordingId.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using C = RecordingColumns;

QString matchKeyOf(const ArchivedRecording& recording, const QString& sha)
{
    return recording.start.isValid() ? C::utcText(recording.start)
                                     : QStringLiteral("sha256:") + sha;
}

// A lock number per recording address, so that two PostgreSQL clients storing the same
// recording take turns: the first 8 bytes of a hash of the meter, the kind and the address.
qint64 familyLockKey(quint32 barcode, int kind, quint32 address)
{
    const QByteArray key = QByteArrayLiteral("korvane-recording:") + QByteArray::number(barcode) +
                           '/' + QByteArray::number(kind) + '/' + QByteArray::number(address);
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    qint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | qint64(uchar(hash.at(i)));
    return value;
}

} // namespace

RecordingStore::RecordingStore(QSqlDatabase db, ArchiveSchema::Dialect dialect,
                               const QString& where)
    : m_db(db), m_dialect(dialect), m_where(where)
{
}

bool RecordingStore::fail(const QString& what, const QString& why)
{
    m_error = Archive::problem(what, why);
    return false;
}

bool RecordingStore::fail(const QString& what, const QSqlQuery& query)
{
    return fail(QStringLiteral("%1 in the archive %2").arg(what, m_where),
                query.lastError().text());
}

qint64 RecordingStore::meterId(quint32 barcode)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO meters (barcode) VALUES (?) ON CONFLICT DO NOTHING"));
    query.addBindValue(qint64(barcode));
    if (!query.exec()) {
        fail(QStringLiteral("cannot add meter %1 to the archive %2").arg(barcode).arg(m_where),
             query.lastError().text());
        return -1;
    }
    query.prepare(QStringLiteral("SELECT id FROM meters WHERE barcode = ?"));
    query.addBindValue(qint64(barcode));
    if (!query.exec() || !query.next()) {
        fail(QStringLiteral("cannot find meter %1 in the archive %2").arg(barcode).arg(m_where),
             query.lastError().text());
        return -1;
    }
    return query.value(0).toLongLong();
}

bool RecordingStore::lock(const ArchivedRecording& recording)
{
    if (m_dialect != ArchiveSchema::Dialect::PostgreSQL)
        return true; // SQLite's write lock, taken with the transaction, is the archive's
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
    query.addBindValue(familyLockKey(recording.barcode, recording.kind, recording.address));
    return query.exec() || fail(QStringLiteral("cannot lock a recording"), query);
}

// Everything archived under the recording's key; without a stamp, every recording without one
// at the same address, since such a recording's key changes as it grows. Each as it is now: its
// bytes with its tails, its hash and whether it grows the newest tail's.
bool RecordingStore::lookUp(const ArchivedRecording& recording, qint64 meter,
                            const QString& matchKey, std::vector<Stored>* rows)
{
    const bool stamped = recording.start.isValid();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7 = ? AND %8 = ? AND ")
                      .arg(C::bytesSelected(), C::qualified(C::Uid), C::qualified(C::Version),
                           C::current(C::Sha256), C::current(C::Growing), C::listedFrom(),
                           C::qualified(C::MeterId), C::qualified(C::Kind)) +
                  QStringLiteral("%1 = ? AND %2 ORDER BY %3")
                      .arg(C::qualified(C::Address),
                           stamped ? C::qualified(C::MatchKey) + QStringLiteral(" = ?")
                                   : C::qualified(C::Start) + QStringLiteral(" IS NULL"),
                           C::qualified(C::Version)));
    query.addBindValue(meter);
    query.addBindValue(int(recording.kind));
    query.addBindValue(qint64(recording.address));
    if (stamped)
        query.addBindValue(matchKey);
    if (!query.exec())
        return fail(QStringLiteral("cannot look up a recording"), query);
    while (query.next()) {
        Stored row;
        row.rowId = query.value(C::name(C::RowId)).toLongLong();
        row.uid = query.value(C::name(C::Uid)).toString();
        row.version = query.value(C::name(C::Version)).toInt();
        row.sha256 = query.value(C::name(C::Sha256)).toString();
        row.growing = query.value(C::name(C::Growing)).toInt() != 0;
        row.bytes = C::importedBytesOf(query);
        row.grown = C::hasTails(query);
        rows->push_back(std::move(row));
    }
    // The tails after the rows: a server's connection reads one statement's rows at a time.
    for (Stored& row : *rows) {
        QString why;
        if (row.grown && !ArchiveGrowth::appendTails(m_db, row.rowId, &row.bytes, &why))
            return fail(QStringLiteral("cannot look up a recording in the archive %1").arg(m_where),
                        why);
    }
    return true;
}

bool RecordingStore::fillAnnotations(qint64 rowId, const ArchivedRecording& given)
{
    for (const auto& field :
         {std::make_pair("site", &given.site), std::make_pair("operator", &given.operatorName),
          std::make_pair("note", &given.note)}) {
        QString why;
        if (!field.second->isEmpty() &&
            !ArchiveHistory::amend(m_db, m_dialect, ArchiveHistory::Subject::Recording, rowId,
                                   field.first, *field.second, true, &why))
            return fail(
                QStringLiteral("cannot annotate a recording in the archive %1").arg(m_where), why);
    }
    return true;
}

bool RecordingStore::markClosed(const Stored& row, const ArchivedRecording& given)
{
    if (row.growing == given.growing || given.growing)
        return true;
    QSqlQuery close(m_db);
    RecordingColumns::prepareClose(&close, ArchiveHistory::systemUser(), row.rowId);
    return close.exec() || fail(QStringLiteral("cannot update a recording"), close);
}

Archive::StoreOutcome RecordingStore::store(const ArchivedRecording& given, const QByteArray& bytes)
{
    const auto failed = Archive::StoreOutcome::Failed;
    m_error.clear();
    const qint64 meter = meterId(given.barcode);
    if (meter < 0 || !lock(given))
        return failed;
    const QString sha = Archive::sha256Hex(bytes);
    const QString matchKey = matchKeyOf(given, sha);
    std::vector<Stored> rows;
    if (!lookUp(given, meter, matchKey, &rows))
        return failed;

    // 1. These very bytes are archived. Archived bytes that no longer match their hash are
    // damaged: the meter's copy, which matches it, cannot go beside them under the same hash,
    // and is not taken for the damaged one either.
    for (const Stored& row : rows) {
        if (row.sha256 == sha && Archive::sha256Hex(row.bytes) != sha) {
            fail(Archive::damagedText(row.uid),
                 QStringLiteral("the meter's copy is good, but the archive cannot keep it "
                                "beside the damaged one"));
            return failed;
        }
        if (row.sha256 == sha) {
            if (!markClosed(row, given) || !fillAnnotations(row.rowId, given))
                return failed;
            return Archive::StoreOutcome::Unchanged;
        }
    }
    // 2. The archived bytes of a recording that was still being written have grown: what is new
    // is added after them as a tail of its own, and the longer bytes are the recording's. Never
    // the other way round, and no stored byte is rewritten.
    for (const Stored& row : rows) {
        if (!row.growing || bytes.size() <= row.bytes.size() || !bytes.startsWith(row.bytes))
            continue;
        if (!given.start.isValid() && row.version != 1)
            continue;
        RecordingColumns::Row grown{given, meter, matchKey, bytes, ArchiveHistory::systemUser()};
        grown.recording.sha256 = sha;
        if (!grown.recording.updated.isValid())
            grown.recording.updated = QDateTime::currentDateTimeUtc();
        QSqlQuery update(m_db);
        RecordingColumns::prepareGrowth(&update, grown, row.rowId, row.bytes.size());
        if (!update.exec()) {
            fail(QStringLiteral("cannot update a recording"), update);
            return failed;
        }
        if (!fillAnnotations(row.rowId, given))
            return failed;
        return Archive::StoreOutcome::Updated;
    }
    // 3. A read older than what is archived (a shorter start of archived bytes) adds nothing.
    for (const Stored& row : rows) {
        if (row.bytes.startsWith(bytes))
            return Archive::StoreOutcome::Unchanged;
    }
    // 4. New: the first version, or a further one beside those archived.
    return insert(given, bytes, meter, matchKey, rows);
}

Archive::StoreOutcome RecordingStore::insert(const ArchivedRecording& given,
                                             const QByteArray& bytes, qint64 meter,
                                             const QString& matchKey,
                                             const std::vector<Stored>& rows)
{
    // On a server the server writes who stored it, whatever is sent.
    RecordingColumns::Row row{given, meter, matchKey, bytes, ArchiveHistory::systemUser()};
    ArchivedRecording& recording = row.recording;
    recording.version = 1;
    if (given.start.isValid()) {
        for (const Stored& stored : rows)
            recording.version = qMax(recording.version, stored.version + 1);
    }
    QString why;
    recording.id = RecordingId::free(m_db, recording, matchKey, given.id, &why);
    if (recording.id.isEmpty()) {
        fail(QStringLiteral("no free id for a recording in the archive %1").arg(m_where), why);
        return Archive::StoreOutcome::Failed;
    }
    recording.sha256 = Archive::sha256Hex(bytes);
    // A recording without provenance (imported invalid) is stamped now.
    if (!recording.imported.isValid())
        recording.imported = QDateTime::currentDateTimeUtc();

    QSqlQuery query(m_db);
    RecordingColumns::prepareInsert(&query, row);
    if (!query.exec()) {
        fail(QStringLiteral("cannot add a recording"), query);
        return Archive::StoreOutcome::Failed;
    }
    // What users wrote comes with it as the first entries of its record.
    QSqlQuery added(m_db);
    added.prepare(QStringLiteral("SELECT %1 FROM recordings WHERE %2 = ?")
                      .arg(C::name(C::RowId), C::name(C::Uid)));
    added.addBindValue(recording.id);
    if (!added.exec() || !added.next()) {
        fail(QStringLiteral("cannot add a recording"), added);
        return Archive::StoreOutcome::Failed;
    }
    if (!fillAnnotations(added.value(0).toLongLong(), given))
        return Archive::StoreOutcome::Failed;
    return rows.empty() || !given.start.isValid() ? Archive::StoreOutcome::Added
                                                  : Archive::StoreOutcome::Version;
}

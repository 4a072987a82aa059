// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include "ArchiveAccess.h"
#include "ArchiveError.h"
#include "ArchiveGrowth.h"
#include "ArchiveHistory.h"
#include "ArchiveTransaction.h"
#include "ArchiveWatcher.h"
#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "RecordingColumns.h"
#include "RecordingId.h"
#include "RecordingStore.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace {

using C = RecordingColumns;

// The first of the texts that holds a NUL character: no archive keeps one (PostgreSQL refuses
// it), and it is refused where it comes in.
const char* nulField(std::initializer_list<std::pair<const char*, const QString*>> texts)
{
    // A null pointer stands for a field that was not given and is skipped. The order of the list
    // decides which name is reported: with no site and an operator "a", NUL, "b", the result is
    // "operator". QString keeps its length apart from its text, so contains() also sees a NUL in
    // the middle.
    for (const auto& text : texts) {
        if (text.second && text.second->contains(QChar(0)))
            return text.first;
    }
    return nullptr;
}

} // namespace

Archive::Archive(QObject* parent) : QObject(parent) {}

Archive::~Archive()
{
    close();
}

QSqlDatabase Archive::database() const
{
    return m_connection.database();
}

bool Archive::isOpen() const
{
    return m_connection.isOpen();
}

void Archive::close()
{
    m_connection.close();
}

// Joins what failed and why into one line, such as "cannot list the archive X: reason". Without a
// reason, what stands alone with no trailing colon. Both texts go in through one arg() call, so a
// percent sign and digit inside what is not taken for a place marker.
QString Archive::problem(const QString& what, const QString& why)
{
    const QString reason = ArchiveError::oneLine(why);
    return reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason);
}

// Returns false whatever it is given, so that a caller can record the problem and leave in one
// statement. It replaces the previous problem, which is why callers avoid a second call once a
// more exact reason is recorded. An empty why passes on a message that is already complete.
bool Archive::fail(const QString& what, const QString& why)
{
    m_error = problem(what, why);
    return false;
}

// Runs the same preparation as open(), but with the flag before the result set to true where
// open() passes false.
bool Archive::upgrade()
{
    m_error.clear();
    if (!isOpen())
        return fail(QStringLiteral("no archive is open"), QString());
    QString error;
    ArchiveSchema::Readiness now;
    if (!ArchiveSchema::prepare(database(), dialect(), m_location.toString(), m_readOnly.isEmpty(),
                                true, &now, &error))
        return fail(error, QString());
    // Only the working version is taken over; the rest of m_schema still tells what open() found.
    m_schema.working = now.working;
    return true;
}

// Leaves any archive held before, then connects, learns whether writing is possible and prepares
// the tables, in that order: the preparation is told whether the archive is read-only.
bool Archive::open(const ArchiveLocation& location)
{
    close();
    // All state of the previous archive goes before the first step that can fail, so a failed
    // open() never shows an old read-only reason or schema version. The password stays, as it is
    // set before open().
    m_error.clear();
    m_readOnly.clear();
    m_schema = ArchiveSchema::Readiness();
    m_location = location;
    // The connection writes its reason into m_error itself, so nothing is added here.
    if (!m_connection.open(location, m_password, &m_error))
        return false;
    m_readOnly = m_connection.readOnlyReason();
    QString error;
    if (!ArchiveSchema::prepare(database(), dialect(), location.toString(), m_readOnly.isEmpty(),
                                false, &m_schema, &error)) {
        // An archive whose tables could not be prepared does not stay open: isOpen() would
        // otherwise let upgrade() and grant() go on with it.
        close();
        return fail(error, QString());
    }
    return true;
}

// Builds the text and the values side by side: each condition adds one question mark and one
// value, and callers bind the values in that order. A new condition must keep the pairs together.
// The column names are qualified because the listing may draw on more than one table.
QString Archive::whereFor(const ArchiveFilter& filter, QVariantList* values)
{
    QStringList conditions;
    // Ids are compared in lower case, which lets find() accept one typed in capitals.
    if (!filter.id.isEmpty()) {
        conditions << C::qualified(C::Uid) + QStringLiteral(" = ?");
        *values << filter.id.toLower();
    }
    // Barcode 0 means any meter, so the filter cannot ask for a meter numbered 0.
    if (filter.barcode != 0) {
        conditions << C::qualified(C::Barcode) + QStringLiteral(" = ?");
        *values << qint64(filter.barcode);
    }
    // A recording without a start stamp has NULL there, and a comparison with NULL is never true
    // in SQL: as soon as since or until is set, the untimed recordings drop out of the listing.
    if (filter.since.isValid()) {
        conditions << C::qualified(C::Start) + QStringLiteral(" >= ?");
        *values << C::utcText(filter.since);
    }
    // The upper bound is left out and the lower one taken in, so that adjoining spans share no
    // recording. With since 10:00 and until 11:00, one stamped 11:00:00 belongs to the next span
    // only.
    if (filter.until.isValid()) {
        conditions << C::qualified(C::Start) + QStringLiteral(" < ?");
        *values << C::utcText(filter.until);
    }
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Collects what visit() hands over, without bytes. After an error the rows read so far are still
// returned, so a caller that needs the whole listing must look at ok.
QVector<ArchivedRecording> Archive::list(const ArchiveFilter& filter, bool* ok)
{
    QVector<ArchivedRecording> recordings;
    const bool listed = visit(filter, false, [&](ArchivedRecording&& recording, const QByteArray&) {
        recordings.append(std::move(recording));
        return true;
    });
    if (ok)
        *ok = listed;
    return recordings;
}

// The one routine behind list(), find() and entry(). It has two ways to get at the bytes, chosen
// by the dialect, and both check each recording's bytes against its hash before take sees them.
// Returning false means an error; a visitor that stops early still gives true.
bool Archive::visit(const ArchiveFilter& filter, bool withBytes, const Visitor& take)
{
    if (withBytes && dialect() == ArchiveSchema::Dialect::PostgreSQL) {
        // A server connection runs one query at a time: a query sent while the listing's rows
        // still arrive (a grown recording's tails) would cut them off. The listing comes first,
        // then each recording's bytes, one at a time.
        bool ok = false;
        // This does not come back to this branch: list() calls visit() without bytes. The details
        // of all recordings are held in memory here, but the bytes of only one.
        QVector<ArchivedRecording> recordings = list(filter, &ok);
        if (!ok)
            return false;
        for (ArchivedRecording& recording : recordings) {
            // Fetched before the recording is moved into take, since its id is needed here. The
            // call also checks the hash and sets the error text.
            const QByteArray stored = bytes(recording.id, &ok);
            if (!ok)
                return false;
            if (!take(std::move(recording), stored))
                return true;
        }
        return true;
    }
    // SQLite's sort carries every column it is given, bytes and all (through a temporary file the
    // size of the archive): there the bytes are fetched row by row after the sort.
    const bool bytesApart = withBytes;
    const QString where = m_location.toString();
    // Prepared once and run again for each row with another row id, rather than parsed anew for
    // each recording.
    QSqlQuery apart(database());
    if (bytesApart &&
        !apart.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                           .arg(C::bytesSelected(), C::listedFrom(), C::qualified(C::RowId))))
        return fail(QStringLiteral("cannot list the archive %1").arg(where),
                    apart.lastError().text());
    QVariantList values;
    QSqlQuery query(database());
    // Qt keeps no copy of rows already passed, so a long listing does not pile up in memory.
    query.setForwardOnly(true);
    // The row id is asked for only when the second statement needs it to find the bytes.
    const QString extra = bytesApart ? QStringLiteral(", ") + C::qualified(C::RowId) : QString();
    // IS NULL sorts as false before true: ascending puts the untimed recordings last, descending
    // puts them first. Address and version settle equal stamps, so versions 1, 2 and 3 of one
    // recording come as 3, 2, 1 in the newest-first order and as 1, 2, 3 in the other.
    const QString order = filter.oldestFirst
                              ? QStringLiteral(" ORDER BY (%1 IS NULL) DESC, %1, %2, %3")
                              : QStringLiteral(" ORDER BY (%1 IS NULL), %1 DESC, %2 DESC, %3 DESC");
    // A statement the server refuses fails here already, with the reason; exec() would lose it.
    const bool prepared = query.prepare(
        QStringLiteral("SELECT %1%2 FROM %3").arg(C::listed(), extra, C::listedFrom()) +
        whereFor(filter, &values) +
        order.arg(C::qualified(C::Start), C::qualified(C::Address), C::qualified(C::Version)));
    // Bound by position, in the order in which whereFor() added them.
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    // When the preparation failed, exec() is not reached and lastError() still holds the reason
    // given for it.
    if (!prepared || !query.exec())
        return fail(QStringLiteral("cannot list the archive %1").arg(where),
                    query.lastError().text());
    const C::Reader reader(query.record());
    while (query.next()) {
        ArchivedRecording recording = reader.read(query);
        // In the program rather than in SQL: the same case rules for every letter, on both
        // kinds of archive.
        if (!filter.site.isEmpty() && !recording.site.contains(filter.site, Qt::CaseInsensitive))
            continue;
        // Stays empty when no bytes were asked for; take then gets an empty array.
        QByteArray bytes;
        if (bytesApart) {
            apart.bindValue(0, query.value(C::name(C::RowId)));
            QString why;
            // Three things can go wrong: the statement, a row that is gone since the listing
            // began, or putting the bytes together. Only the last one fills why, so otherwise the
            // statement's own error is used.
            if (!apart.exec() || !apart.next() || !C::bytesOf(database(), apart, &bytes, &why))
                return fail(QStringLiteral("cannot read recording %1 of the archive %2")
                                .arg(recording.id, where),
                            why.isEmpty() ? apart.lastError().text() : why);
            // Lets the driver release the result before the next row id is bound. The prepared
            // statement stays usable.
            apart.finish();
        }
        // Bytes that no longer match the hash they were archived with are never handed out.
        if (withBytes && sha256Hex(bytes) != recording.sha256)
            return fail(damagedText(recording.id), QString());
        if (!take(std::move(recording), bytes))
            return true;
    }
    // A connection lost half-way through ends the rows early; that is no whole listing.
    if (query.lastError().isValid())
        return fail(QStringLiteral("cannot list the archive %1").arg(where),
                    query.lastError().text());
    return true;
}

// Works in three passes: recordings without tails are hashed while the rows arrive, grown ones
// afterwards with a statement each, and the details of those that failed are looked up last. One
// flag, done, runs through all three, so the first error ends the work and its message is the one
// kept.
QVector<ArchivedRecording> Archive::damaged(const ArchiveFilter& filter, int* checked, bool* ok)
{
    // Only what the check needs is read for each recording; the damaged ones are then listed.
    QVector<ArchivedRecording> found;
    QStringList ids;
    QStringList grown;
    int count = 0;
    QVariantList values;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const bool prepared =
        query.prepare(QStringLiteral("SELECT %1, %2, %3, %4 FROM %5")
                          .arg(C::qualified(C::Uid), C::current(C::Sha256), C::current(C::Site),
                               C::bytesSelected(), C::listedFrom()) +
                      whereFor(filter, &values));
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    bool done = prepared && query.exec();
    if (!done)
        fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
             query.lastError().text());
    // The positions are looked up once, before the loop, instead of by name for each row.
    const int uid = query.record().indexOf(C::name(C::Uid));
    const int sha = query.record().indexOf(C::name(C::Sha256));
    const int site = query.record().indexOf(C::name(C::Site));
    while (done && query.next()) {
        if (!filter.site.isEmpty() &&
            !query.value(site).toString().contains(filter.site, Qt::CaseInsensitive))
            continue;
        // Counted after the site filter, so checked covers just the recordings the filter takes,
        // grown ones included.
        ++count;
        // A grown recording is checked once this statement is through (a server's connection
        // reads one statement's rows at a time), its import's bytes and its tails' together.
        if (C::hasTails(query))
            grown << query.value(uid).toString();
        else if (sha256Hex(C::importedBytesOf(query)) != query.value(sha).toString())
            ids << query.value(uid).toString();
    }
    // Damaged ids found here follow those of the first pass, and the query has no ORDER BY: the
    // result is in no promised order, unlike that of list().
    for (const QString& id : qAsConst(grown)) {
        QSqlQuery one(database());
        one.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?")
                        .arg(C::current(C::Sha256), C::bytesSelected(), C::listedFrom(),
                             C::qualified(C::Uid)));
        one.addBindValue(id);
        QByteArray stored;
        QString why = one.lastError().text();
        if (!done || !one.exec() || !one.next() || !C::bytesOf(database(), one, &stored, &why)) {
            // fail() runs only if nothing had failed before; otherwise the first message would be
            // overwritten by one about this recording. Either way done is false afterwards.
            done = done &&
                   fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
                        why.isEmpty() ? one.lastError().text() : why);
            break;
        }
        if (sha256Hex(stored) != one.value(C::name(C::Sha256)).toString())
            ids << id;
    }
    // After a failed find() an empty recording is appended, which does no harm: done is then false
    // and the whole result is dropped at the end.
    for (const QString& id : qAsConst(ids)) {
        ArchivedRecording recording;
        done = done && find(id, &recording);
        found.append(recording);
    }
    if (checked)
        *checked = count;
    if (ok)
        *ok = done;
    return done ? found : QVector<ArchivedRecording>();
}

QString Archive::damagedText(const QString& id)
{
    return QStringLiteral("recording %1 is damaged: its bytes no longer match the hash they were "
                          "archived with")
        .arg(id);
}

// A listing narrowed to one id. False covers both an unknown id and a failed query, told apart by
// errorString(); out is written only when a recording was found.
bool Archive::find(const QString& id, ArchivedRecording* out)
{
    ArchiveFilter filter;
    filter.id = id;
    bool ok = false;
    const QVector<ArchivedRecording> found = list(filter, &ok);
    if (!ok)
        return false;
    if (found.isEmpty())
        return fail(
            QStringLiteral("the archive %1 holds no recording %2").arg(m_location.toString(), id),
            QString());
    *out = found.first();
    return true;
}

// Reads the bytes and the hash in one statement and compares them before anything is returned. An
// empty array alone does not tell a failure: ok does.
QByteArray Archive::bytes(const QString& id, bool* ok)
{
    QSqlQuery query(database());
    const bool prepared = query.prepare(
        QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 = ?")
            .arg(C::qualified(C::Uid), C::current(C::Sha256), C::bytesSelected(), C::listedFrom()));
    query.addBindValue(id.toLower());
    bool found = prepared && query.exec() && query.next();
    // Taken before bytesOf(), which may put its own reason in its place.
    QString why = query.lastError().text();
    QByteArray stored;
    if (found)
        found = C::bytesOf(database(), query, &stored, &why);
    // False from the start, so that each early return below reports a failure; it turns true only
    // once the hash has matched.
    if (ok)
        *ok = false;
    if (!found) {
        fail(QStringLiteral("cannot read recording %1 of the archive %2")
                 .arg(id, m_location.toString()),
             why);
        return QByteArray();
    }
    if (sha256Hex(stored) != query.value(C::name(C::Sha256)).toString()) {
        fail(damagedText(query.value(C::name(C::Uid)).toString()), QString());
        return QByteArray();
    }
    if (ok)
        *ok = true;
    return stored;
}

// Two queries: the details decide which class to build, then the bytes fill it. A damaged
// recording gives null, as an unknown one does, with the reason in errorString().
DataEntry* Archive::entry(const QString& id, QObject* parent)
{
    ArchivedRecording recording;
    if (!find(id, &recording))
        return nullptr;
    bool ok = false;
    const QByteArray data = bytes(recording.id, &ok);
    if (!ok)
        return nullptr;
    return entryFor(recording, data, parent);
}

// Uses the bytes as they come, without comparing a hash: entry() has that done by bytes(). A kind
// other than field or audio gives null before anything is allocated. With a null parent the caller
// owns the entry.
DataEntry* Archive::entryFor(const ArchivedRecording& recording, const QByteArray& bytes,
                             QObject* parent)
{
    // Built as the catalogue builds an entry from the meter's header reply, then handed the bytes
    // as the recording read hands them over.
    DataEntry* entry = nullptr;
    if (recording.kind == DataEntry::Field)
        entry = new FieldDataEntry(recording.start, recording.address, recording.isPublic, parent);
    else if (recording.kind == DataEntry::Audio)
        entry = new AudioDataEntry(recording.start, recording.address, parent);
    else
        return nullptr;
    entry->deliverRecording(bytes);
    return entry;
}

// An absent optional leaves a field alone, while one holding an empty text is still written as a
// change. The texts and the read-only state are checked before the database is touched.
bool Archive::annotate(const QString& id, const std::optional<QString>& site,
                       const std::optional<QString>& operatorName,
                       const std::optional<QString>& note)
{
    if (const char* field = nulField({{"site", site ? &*site : nullptr},
                                      {"operator", operatorName ? &*operatorName : nullptr},
                                      {"note", note ? &*note : nullptr}}))
        return fail(QStringLiteral("the %1 holds a NUL character, which the archive cannot keep")
                        .arg(QLatin1String(field)),
                    QString());
    if (!m_readOnly.isEmpty())
        return fail(m_readOnly, QString());
    ArchivedRecording recording;
    // Looked up ahead of the transaction, so an unknown id gets the message of find() and no
    // transaction is begun for it.
    if (!find(id, &recording))
        return false;
    // Each change is a further entry of the recording's record, none replaces one.
    ArchiveTransaction transaction(database(), dialect());
    // If the transaction could not begin, its reason is already here, and the steps below are
    // skipped through done.
    QString why = transaction.error();
    qint64 rowId = -1;
    bool done = transaction.isActive() && rowIdOf(recording.id, &rowId, &why);
    // The fields share one transaction and one flag: when the operator cannot be written, the note
    // is not tried and commit() is not reached, so the site written just before is not committed
    // either.
    for (const auto& field :
         {std::make_pair("site", &site), std::make_pair("operator", &operatorName),
          std::make_pair("note", &note)}) {
        if (done && *field.second)
            done = ArchiveHistory::amend(database(), dialect(), ArchiveHistory::Subject::Recording,
                                         rowId, field.first, **field.second, false, &why);
    }
    // Sent by the server once the transaction commits, to the views open elsewhere.
    if (done && (site || operatorName || note))
        ArchiveWatcher::announce(database(), dialect());
    // With done still true it was the commit that failed, and the transaction knows why; otherwise
    // why holds the reason of the failed step.
    if (!done || !transaction.commit())
        return fail(QStringLiteral("cannot annotate recording %1 in the archive %2")
                        .arg(id, m_location.toString()),
                    done ? transaction.error() : why);
    return true;
}

// Hands its reason to the caller through why and leaves m_error alone, so that annotate() and
// history() can word their own message around it.
bool Archive::rowIdOf(const QString& id, qint64* rowId, QString* why)
{
    QSqlQuery row(database());
    row.prepare(QStringLiteral("SELECT %1 FROM recordings WHERE %2 = ?")
                    .arg(C::name(C::RowId), C::name(C::Uid)));
    row.addBindValue(id.toLower());
    // No row and a failed statement both end here; a valid lastError() tells the failure from an
    // id that is not there.
    if (!row.exec() || !row.next()) {
        *why = row.lastError().isValid() ? ArchiveError::reason(row.lastError())
                                         : QStringLiteral("the archive %1 holds no recording %2")
                                               .arg(m_location.toString(), id);
        return false;
    }
    *rowId = row.value(0).toLongLong();
    return true;
}

// Gathers three sources into one list: the import from the recording's own row, the growths and
// the users' changes. A failure in any of them gives an empty list rather than a partial record.
QVector<ArchiveChange> Archive::history(const QString& id, bool* ok)
{
    m_error.clear();
    QVector<ArchiveChange> changes;
    ArchivedRecording recording;
    qint64 rowId = -1;
    QString why;
    bool done = find(id, &recording) && rowIdOf(recording.id, &rowId, &why);
    if (done) {
        // The account column falls back to the system user where it is NULL, and the result keeps
        // the account's name, by which it is read below.
        QSqlQuery import(database());
        import.prepare(QStringLiteral("SELECT %1, COALESCE(%2, %3) AS %2, %4 FROM recordings "
                                      "WHERE %5 = ?")
                           .arg(C::name(C::Imported), C::name(C::Account), C::name(C::OsUser),
                                C::name(C::Program), C::name(C::RowId)));
        import.addBindValue(rowId);
        done = import.exec() && import.next();
        if (done) {
            ArchiveChange imported;
            imported.kind = ArchiveChange::Kind::Imported;
            imported.when = C::utcTime(import.value(C::name(C::Imported)));
            imported.account = import.value(C::name(C::Account)).toString();
            imported.program = import.value(C::name(C::Program)).toString();
            changes.append(imported);
            // Growths are appended before the users' changes because the stable sort below keeps
            // that order for equal times: a growth and a note both at 12:00:05 stay growth first.
            // Swapping the two calls would turn them round.
            done = ArchiveGrowth::changes(database(), rowId, &changes, &why) &&
                   ArchiveHistory::changes(database(), ArchiveHistory::Subject::Recording, rowId,
                                           &changes, &why);
            // One record in the order it came about; the import stays first, and within one
            // second a growth (which comes with an import) before what users wrote.
            std::stable_sort(
                changes.begin() + 1, changes.end(),
                [](const ArchiveChange& a, const ArchiveChange& b) { return a.when < b.when; });
        } else {
            why = ArchiveError::reason(import.lastError());
        }
        if (!done)
            fail(QStringLiteral("cannot read the history of recording %1 in the archive %2")
                     .arg(id, m_location.toString()),
                 why);
    } else if (!why.isEmpty()) {
        // An empty why means that find() failed and has already set its own message, which is left
        // as it is.
        fail(why, QString());
    }
    if (ok)
        *ok = done;
    return done ? changes : QVector<ArchiveChange>();
}

// Steps from the barcode to the meter's row id, under which its changes are kept. A known meter
// without changes gives an empty list with ok true; an unknown one gives an empty list with ok
// false.
QVector<ArchiveChange> Archive::meterHistory(quint32 barcode, bool* ok)
{
    m_error.clear();
    QVector<ArchiveChange> changes;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT id FROM meters WHERE barcode = ?"));
    // Widened to 64 bits, as a barcode above 2147483647 would not fit a signed 32-bit number.
    query.addBindValue(qint64(barcode));
    QString why;
    bool done = query.exec();
    if (!done)
        why = ArchiveError::reason(query.lastError());
    else if (!query.next())
        done = fail(QStringLiteral("the archive %1 knows no meter %2")
                        .arg(m_location.toString())
                        .arg(barcode),
                    QString());
    else
        done = ArchiveHistory::changes(database(), ArchiveHistory::Subject::Meter,
                                       query.value(0).toLongLong(), &changes, &why);
    // For an unknown meter fail() has already been called and why is empty, so that message is not
    // replaced by the general one.
    if (!done && !why.isEmpty())
        fail(QStringLiteral("cannot read the history of meter %1 in the archive %2")
                 .arg(barcode)
                 .arg(m_location.toString()),
             why);
    if (ok)
        *ok = done;
    return done ? changes : QVector<ArchiveChange>();
}

// The rules for the rights are in ArchiveAccess; its message comes back complete and is passed on
// without a further reason.
bool Archive::grant(const QString& role, bool readOnly)
{
    m_error.clear();
    if (!isOpen())
        return fail(QStringLiteral("no archive is open"), QString());
    QString error;
    if (!ArchiveAccess::grant(database(), dialect(), m_location.toString(), role, readOnly, &error))
        return fail(error, QString());
    return true;
}

// Finds or adds the meter and writes the given fields in one transaction, so a meter added here is
// not committed without its name or date when one of those fails.
bool Archive::setMeter(quint32 barcode, const std::optional<QString>& name,
                       const std::optional<QDate>& calibrated)
{
    // Just one text is checked, so the name nulField() returns serves only as a yes or no.
    if (nulField({{"name", name ? &*name : nullptr}}))
        return fail(QStringLiteral("the name of meter %1 holds a NUL character, which the archive "
                                   "cannot keep")
                        .arg(barcode),
                    QString());
    if (!m_readOnly.isEmpty())
        return fail(m_readOnly, QString());
    ArchiveTransaction transaction(database(), dialect());
    if (!transaction.isActive())
        return fail(QStringLiteral("cannot change the archive %1").arg(m_location.toString()),
                    transaction.error());
    RecordingStore store(database(), dialect(), m_location.toString());
    const qint64 id = store.meterId(barcode);
    // A negative id is the store's sign of failure; its message is taken over as it stands.
    if (id < 0) {
        m_error = store.errorString();
        return false;
    }
    QString why;
    if (name && !ArchiveHistory::amend(database(), dialect(), ArchiveHistory::Subject::Meter, id,
                                       "name", *name, false, &why))
        return fail(QStringLiteral("cannot name meter %1").arg(barcode), why);
    // Two kinds of nothing differ here: no optional leaves the date alone, an invalid date inside
    // one writes an empty text, which clears it. The ISO form is the one meters() parses.
    if (calibrated &&
        !ArchiveHistory::amend(
            database(), dialect(), ArchiveHistory::Subject::Meter, id, "calibrated",
            calibrated->isValid() ? calibrated->toString(Qt::ISODate) : QString(), false, &why))
        return fail(QStringLiteral("cannot set the calibration date of meter %1").arg(barcode),
                    why);
    // Sent by the server once the transaction commits, to the views open elsewhere.
    ArchiveWatcher::announce(database(), dialect());
    if (!transaction.commit())
        return fail(QStringLiteral("cannot change the archive %1").arg(m_location.toString()),
                    transaction.error());
    return true;
}

// Name and date are not plain columns of the table: currentSql() supplies the expression for the
// present value of each.
QVector<ArchiveMeter> Archive::meters(bool* ok)
{
    QVector<ArchiveMeter> result;
    QSqlQuery query(database());
    const bool done = query.exec(
        QStringLiteral("SELECT m.barcode, %1, %2 FROM meters m ORDER BY m.barcode")
            .arg(ArchiveHistory::currentSql(ArchiveHistory::Subject::Meter, "m.id", "name"),
                 ArchiveHistory::currentSql(ArchiveHistory::Subject::Meter, "m.id", "calibrated")));
    if (ok)
        *ok = done;
    if (!done) {
        fail(QStringLiteral("cannot list the meters of the archive %1").arg(m_location.toString()),
             query.lastError().text());
        return result;
    }
    while (query.next()) {
        ArchiveMeter meter;
        // Read as 64 bits and narrowed afterwards, which brings back barcodes above the signed
        // 32-bit range unchanged.
        meter.barcode = quint32(query.value(0).toLongLong());
        meter.name = query.value(1).toString();
        // An empty or NULL text gives an invalid QDate, which stands for no calibration date.
        meter.calibrated = QDate::fromString(query.value(2).toString(), Qt::ISODate);
        result.append(meter);
    }
    return result;
}

// Reads the list of all meters and picks one, so a caller that needs many is better served by
// meters().
bool Archive::meter(quint32 barcode, ArchiveMeter* out)
{
    bool ok = false;
    const QVector<ArchiveMeter> all = meters(&ok);
    for (const ArchiveMeter& meter : all) {
        if (meter.barcode == barcode) {
            *out = meter;
            return true;
        }
    }
    // If the listing itself failed, meters() has set the reason, and saying that the meter is
    // unknown would be wrong.
    if (ok)
        fail(QStringLiteral("the archive %1 knows no meter %2")
                 .arg(m_location.toString())
                 .arg(barcode),
             QString());
    return false;
}

bool Archive::current(quint32 barcode, DataEntry::EntryType kind, const QDateTime& start,
                      quint32 address, ArchivedRecording* out, QByteArray* bytes)
{
    // Cleared first because false has two meanings here: with an empty errorString() nothing is
    // archived under the key, otherwise reading failed.
    m_error.clear();
    // Without a valid stamp the key holds a hash of the bytes instead, which this call is not
    // given.
    if (!start.isValid())
        return false;
    QSqlQuery query(database());
    // The highest version wins: with versions 1, 2 and 3 under the key, the descending order and
    // the limit of one leave version 3. The bytes are selected only if the caller wants them.
    const bool prepared = query.prepare(
        QStringLiteral("SELECT %1%2 FROM %3 WHERE %4 = ? AND %5 = ? AND %6 = ? AND "
                       "%7 = ? ORDER BY %8 DESC LIMIT 1")
            .arg(C::listed(), bytes ? QStringLiteral(", ") + C::bytesSelected() : QString(),
                 C::listedFrom(), C::qualified(C::Barcode), C::qualified(C::Kind),
                 C::qualified(C::Address), C::qualified(C::MatchKey))
            .arg(C::qualified(C::Version)));
    // The four values follow the question marks: barcode, kind, address and match key, which for a
    // stamped recording is the start as UTC text.
    query.addBindValue(qint64(barcode));
    query.addBindValue(int(kind));
    query.addBindValue(qint64(address));
    query.addBindValue(C::utcText(start));
    if (!prepared || !query.exec())
        return fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
                    query.lastError().text());
    if (!query.next())
        return false;
    const ArchivedRecording found = C::Reader(query.record()).read(query);
    if (bytes) {
        QString why;
        if (!C::bytesOf(database(), query, bytes, &why)) {
            // The caller's array may be partly filled by now; emptied, it cannot be mistaken for a
            // recording. The hash check below does the same.
            bytes->clear();
            return fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
                        why);
        }
        if (sha256Hex(*bytes) != found.sha256) {
            bytes->clear();
            return fail(damagedText(found.id), QString());
        }
    }
    *out = found;
    return true;
}

// Gives 64 lower-case hexadecimal digits, also for empty input. The checks compare it as text, so
// a stored hash must be written in the same form.
QString Archive::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString Archive::makeId(const ArchivedRecording& recording, const QString& matchKey, int length)
{
    return RecordingId::make(recording, matchKey, length);
}

// Checks what it can without the database, then lets RecordingStore decide on the outcome inside a
// transaction that belongs to this method.
Archive::StoreOutcome Archive::store(const ArchivedRecording& recording, const QByteArray& bytes)
{
    m_error.clear();
    if (!m_readOnly.isEmpty()) {
        fail(m_readOnly, QString());
        return StoreOutcome::Failed;
    }
    if (const char* field = nulField({{"site", &recording.site},
                                      {"operator", &recording.operatorName},
                                      {"note", &recording.note}})) {
        fail(QStringLiteral("the %1 of recording %2 holds a NUL character, which the archive "
                            "cannot keep")
                 .arg(QLatin1String(field), recording.id),
             QString());
        return StoreOutcome::Failed;
    }
    const QString where = m_location.toString();
    ArchiveTransaction transaction(database(), dialect());
    if (!transaction.isActive()) {
        fail(QStringLiteral("cannot write to the archive %1").arg(where), transaction.error());
        return StoreOutcome::Failed;
    }
    RecordingStore store(database(), dialect(), where);
    const StoreOutcome outcome = store.store(recording, bytes);
    // Returns without a commit, so nothing the store wrote before it failed is committed.
    if (outcome == StoreOutcome::Failed) {
        m_error = store.errorString();
        return outcome;
    }
    // Sent by the server once the transaction commits, to the views open elsewhere.
    if (outcome != StoreOutcome::Unchanged)
        ArchiveWatcher::announce(database(), dialect());
    // The outcome is returned only after this succeeds: Added, Updated or Version therefore means
    // that the change is committed, and a failed commit turns any of them into Failed. An
    // unchanged recording passes through here too, but without an announcement.
    if (!transaction.commit()) {
        fail(QStringLiteral("cannot write to the archive %1").arg(where), transaction.error());
        return StoreOutcome::Failed;
    }
    return outcome;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include "ArchiveError.h"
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

namespace {

using C = RecordingColumns;

// The first of the texts that holds a NUL character: no archive keeps one (PostgreSQL refuses
// it), and it is refused where it comes in.
const char* nulField(std::initializer_list<std::pair<const char*, const QString*>> texts)
{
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

QString Archive::problem(const QString& what, const QString& why)
{
    const QString reason = ArchiveError::oneLine(why);
    return reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason);
}

bool Archive::fail(const QString& what, const QString& why)
{
    m_error = problem(what, why);
    return false;
}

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
    m_schema.working = now.working;
    return true;
}

bool Archive::open(const ArchiveLocation& location)
{
    close();
    m_error.clear();
    m_readOnly.clear();
    m_schema = ArchiveSchema::Readiness();
    m_location = location;
    if (!m_connection.open(location, m_password, &m_error))
        return false;
    m_readOnly = m_connection.readOnlyReason();
    QString error;
    if (!ArchiveSchema::prepare(database(), dialect(), location.toString(), m_readOnly.isEmpty(),
                                false, &m_schema, &error)) {
        close();
        return fail(error, QString());
    }
    return true;
}

QString Archive::whereFor(const ArchiveFilter& filter, QVariantList* values)
{
    QStringList conditions;
    if (!filter.id.isEmpty()) {
        conditions << C::qualified(C::Uid) + QStringLiteral(" = ?");
        *values << filter.id.toLower();
    }
    if (filter.barcode != 0) {
        conditions << C::qualified(C::Barcode) + QStringLiteral(" = ?");
        *values << qint64(filter.barcode);
    }
    if (filter.since.isValid()) {
        conditions << C::qualified(C::Start) + QStringLiteral(" >= ?");
        *values << C::utcText(filter.since);
    }
    if (filter.until.isValid()) {
        conditions << C::qualified(C::Start) + QStringLiteral(" < ?");
        *values << C::utcText(filter.until);
    }
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QVector<ArchivedRecording> Archive::list(const ArchiveFilter& filter, bool* ok)
{
    QVector<ArchivedRecording> recordings;
    QVariantList values;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A statement the server refuses fails here already, with the reason; exec() would lose it.
    const bool prepared = query.prepare(
        QStringLiteral("SELECT %1 FROM %2").arg(C::listed(), C::listedFrom()) +
        whereFor(filter, &values) +
        QStringLiteral(" ORDER BY (%1 IS NULL), %1 DESC, %2 DESC, %3 DESC")
            .arg(C::qualified(C::Start), C::qualified(C::Address), C::qualified(C::Version)));
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        fail(QStringLiteral("cannot list the archive %1").arg(m_location.toString()),
             query.lastError().text());
        if (ok)
            *ok = false;
        return recordings;
    }
    const C::Reader reader(query.record());
    while (query.next()) {
        ArchivedRecording recording = reader.read(query);
        // In the program rather than in SQL: the same case rules for every letter, on both
        // kinds of archive.
        if (!filter.site.isEmpty() && !recording.site.contains(filter.site, Qt::CaseInsensitive))
            continue;
        recordings.append(std::move(recording));
    }
    if (ok)
        *ok = true;
    return recordings;
}

QVector<ArchivedRecording> Archive::damaged(const ArchiveFilter& filter, int* checked, bool* ok)
{
    // Only what the check needs is read for each recording; the damaged ones are then listed.
    QVector<ArchivedRecording> found;
    QStringList ids;
    int count = 0;
    QVariantList values;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    const bool prepared =
        query.prepare(QStringLiteral("SELECT %1, %2, %3, %4 FROM %5")
                          .arg(C::qualified(C::Uid), C::qualified(C::Sha256), C::qualified(C::Site),
                               C::bytesSelected(), C::listedFrom()) +
                      whereFor(filter, &values));
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    bool done = prepared && query.exec();
    if (!done)
        fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
             query.lastError().text());
    const int uid = query.record().indexOf(C::name(C::Uid));
    const int sha = query.record().indexOf(C::name(C::Sha256));
    const int site = query.record().indexOf(C::name(C::Site));
    while (done && query.next()) {
        if (!filter.site.isEmpty() &&
            !query.value(site).toString().contains(filter.site, Qt::CaseInsensitive))
            continue;
        ++count;
        if (sha256Hex(C::bytesOf(query)) != query.value(sha).toString())
            ids << query.value(uid).toString();
    }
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

QByteArray Archive::bytes(const QString& id, bool* ok)
{
    QSqlQuery query(database());
    const bool prepared = query.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE %1 = ?")
                                            .arg(C::qualified(C::Uid), C::qualified(C::Sha256),
                                                 C::bytesSelected(), C::listedFrom()));
    query.addBindValue(id.toLower());
    const bool found = prepared && query.exec() && query.next();
    if (ok)
        *ok = false;
    if (!found) {
        fail(QStringLiteral("cannot read recording %1 of the archive %2")
                 .arg(id, m_location.toString()),
             query.lastError().text());
        return QByteArray();
    }
    const QByteArray stored = C::bytesOf(query);
    if (sha256Hex(stored) != query.value(C::name(C::Sha256)).toString()) {
        fail(damagedText(query.value(C::name(C::Uid)).toString()), QString());
        return QByteArray();
    }
    if (ok)
        *ok = true;
    return stored;
}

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

bool Archive::annotate(const QString& id, const std::optional<QString>& site,
                       const std::optional<QString>& operatorName,
                       const std::optional<QString>& note)
{
    QStringList sets;
    QVariantList values;
    const auto add = [&](C::Column column, const std::optional<QString>& value) {
        if (!value)
            return;
        sets << C::name(column) + QStringLiteral(" = ?");
        values << C::textOrNull(*value);
    };
    add(C::Site, site);
    add(C::OperatorName, operatorName);
    add(C::Note, note);
    if (const char* field = nulField({{"site", site ? &*site : nullptr},
                                      {"operator", operatorName ? &*operatorName : nullptr},
                                      {"note", note ? &*note : nullptr}}))
        return fail(QStringLiteral("the %1 holds a NUL character, which the archive cannot keep")
                        .arg(QLatin1String(field)),
                    QString());
    if (!m_readOnly.isEmpty())
        return fail(m_readOnly, QString());
    ArchivedRecording recording;
    if (!find(id, &recording))
        return false;
    if (sets.isEmpty())
        return true;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("UPDATE recordings SET %1 WHERE %2 = ?")
                      .arg(sets.join(QStringLiteral(", ")), C::name(C::Uid)));
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    query.addBindValue(recording.id);
    if (!query.exec())
        return fail(QStringLiteral("cannot annotate recording %1 in the archive %2")
                        .arg(id, m_location.toString()),
                    query.lastError().text());
    // Committed: the views open elsewhere are told.
    ArchiveWatcher::announce(database(), dialect());
    return true;
}

bool Archive::setMeter(quint32 barcode, const std::optional<QString>& name,
                       const std::optional<QDate>& calibrated)
{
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
    if (id < 0) {
        m_error = store.errorString();
        return false;
    }
    QSqlQuery query(database());
    if (name) {
        query.prepare(QStringLiteral("UPDATE meters SET name = ? WHERE id = ?"));
        query.addBindValue(C::textOrNull(*name));
        query.addBindValue(id);
        if (!query.exec())
            return fail(QStringLiteral("cannot name meter %1").arg(barcode),
                        query.lastError().text());
    }
    if (calibrated) {
        query.prepare(QStringLiteral("UPDATE meters SET calibrated = ? WHERE id = ?"));
        query.addBindValue(calibrated->isValid() ? QVariant(calibrated->toString(Qt::ISODate))
                                                 : QVariant(QVariant::String));
        query.addBindValue(id);
        if (!query.exec())
            return fail(QStringLiteral("cannot set the calibration date of meter %1").arg(barcode),
                        query.lastError().text());
    }
    // Sent by the server once the transaction commits, to the views open elsewhere.
    ArchiveWatcher::announce(database(), dialect());
    if (!transaction.commit())
        return fail(QStringLiteral("cannot change the archive %1").arg(m_location.toString()),
                    transaction.error());
    return true;
}

QVector<ArchiveMeter> Archive::meters(bool* ok)
{
    QVector<ArchiveMeter> result;
    QSqlQuery query(database());
    const bool done =
        query.exec(QStringLiteral("SELECT barcode, name, calibrated FROM meters ORDER BY barcode"));
    if (ok)
        *ok = done;
    if (!done) {
        fail(QStringLiteral("cannot list the meters of the archive %1").arg(m_location.toString()),
             query.lastError().text());
        return result;
    }
    while (query.next()) {
        ArchiveMeter meter;
        meter.barcode = quint32(query.value(0).toLongLong());
        meter.name = query.value(1).toString();
        meter.calibrated = QDate::fromString(query.value(2).toString(), Qt::ISODate);
        result.append(meter);
    }
    return result;
}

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
    m_error.clear();
    if (!start.isValid())
        return false;
    QSqlQuery query(database());
    const bool prepared = query.prepare(
        QStringLiteral("SELECT %1%2 FROM %3 WHERE %4 = ? AND %5 = ? AND %6 = ? AND "
                       "%7 = ? ORDER BY %8 DESC LIMIT 1")
            .arg(C::listed(), bytes ? QStringLiteral(", ") + C::bytesSelected() : QString(),
                 C::listedFrom(), C::qualified(C::Barcode), C::qualified(C::Kind),
                 C::qualified(C::Address), C::qualified(C::MatchKey))
            .arg(C::qualified(C::Version)));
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
        *bytes = C::bytesOf(query);
        if (sha256Hex(*bytes) != found.sha256) {
            bytes->clear();
            return fail(damagedText(found.id), QString());
        }
    }
    *out = found;
    return true;
}

QString Archive::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString Archive::makeId(const ArchivedRecording& recording, const QString& matchKey, int length)
{
    return RecordingId::make(recording, matchKey, length);
}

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
    if (outcome == StoreOutcome::Failed) {
        m_error = store.errorString();
        return outcome;
    }
    // Sent by the server once the transaction commits, to the views open elsewhere.
    if (outcome != StoreOutcome::Unchanged)
        ArchiveWatcher::announce(database(), dialect());
    if (!transaction.commit()) {
        fail(QStringLiteral("cannot write to the archive %1").arg(where), transaction.error());
        return StoreOutcome::Failed;
    }
    return outcome;
}

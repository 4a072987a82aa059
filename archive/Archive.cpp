// SPDX-License-Identifier: GPL-3.0-or-later
#include "Archive.h"

#include "ArchiveAccess.h"
#include "ArchiveError.h"
#include "ArchiveGrowth.h"
#include "ArchiveHistory.h"
#include "ArchiveTransaction.h"
#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "NetworkFileSystem.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace {

QAtomicInt connectionCounter;

// The first bytes of every SQLite database file.
const QByteArray SQLiteMagic("SQLite format 3\0", 16);

QString isoUtc(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// The archive writes its times as "yyyy-MM-ddTHH:mm:ssZ"; those are read digit by digit (a
// listing reads three per recording, and QDateTime::fromString() is slow), anything else
// through Qt.
QDateTime fromIso(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    const QString text = value.toString();
    const auto number = [&text](int at, int digits) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            n = n * 10 + digit;
        }
        return n;
    };
    if (text.size() == 20 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') &&
        text.at(16) == QLatin1Char(':') && text.at(19) == QLatin1Char('Z')) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

// A text for a column that must not be null: Qt binds a null QString as NULL.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString matchKeyOf(const ArchivedRecording& recording, const QString& sha)
{
    return recording.start.isValid() ? isoUtc(recording.start) : QStringLiteral("sha256:") + sha;
}

// The columns list() reads from recordings r and its newest tail (listFrom()), in the order
// rowToRecording() takes them: what growth changes is the newest tail's, what users wrote the
// newest of its record.
QString listColumns()
{
    using History = ArchiveHistory;
    static const QString columns =
        QStringList{
            QStringLiteral("r.uid, m.barcode, r.kind, r.start_utc, r.address"),
            ArchiveGrowth::currentSql("end_address"),
            QStringLiteral("r.version"),
            ArchiveGrowth::currentSql("byte_count"),
            ArchiveGrowth::currentSql("sha256"),
            ArchiveGrowth::currentSql("growing"),
            QStringLiteral("r.is_public, r.identity, r.database_id, r.hardware_version, "
                           "r.firmware, r.bootloader, r.imported_utc"),
            ArchiveGrowth::currentSql("updated_utc"),
            QStringLiteral("r.host, r.os_user, r.program"),
            History::currentSql(History::Subject::Recording, QStringLiteral("r.id"), "site"),
            History::currentSql(History::Subject::Recording, QStringLiteral("r.id"), "operator"),
            History::currentSql(History::Subject::Recording, QStringLiteral("r.id"), "note")}
            .join(QStringLiteral(", "));
    return columns;
}

QString listFrom()
{
    static const QString from = QStringLiteral("recordings r JOIN meters m ON m.id = r.meter_id ") +
                                ArchiveGrowth::joinSql();
    return from;
}

ArchivedRecording rowToRecording(const QSqlQuery& query)
{
    ArchivedRecording r;
    r.id = query.value(0).toString();
    r.barcode = quint32(query.value(1).toLongLong());
    const int kind = query.value(2).toInt();
    r.kind = kind == DataEntry::Field   ? DataEntry::Field
             : kind == DataEntry::Audio ? DataEntry::Audio
                                        : DataEntry::Undefined;
    r.start = fromIso(query.value(3));
    r.address = quint32(query.value(4).toLongLong());
    r.endAddress = quint32(query.value(5).toLongLong());
    r.version = query.value(6).toInt();
    r.bytes = query.value(7).toLongLong();
    r.sha256 = query.value(8).toString();
    r.growing = query.value(9).toInt() != 0;
    r.isPublic = query.value(10).toInt() != 0;
    r.identity = query.value(11).toString();
    r.databaseId = quint32(query.value(12).toLongLong());
    r.hardwareVersion = query.value(13).toInt();
    r.firmware = query.value(14).toString();
    r.bootloader = query.value(15).toString();
    r.imported = fromIso(query.value(16));
    r.updated = fromIso(query.value(17));
    r.host = query.value(18).toString();
    r.user = query.value(19).toString();
    r.program = query.value(20).toString();
    r.site = query.value(21).toString();
    r.operatorName = query.value(22).toString();
    r.note = query.value(23).toString();
    return r;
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

Archive::Archive(QObject* parent)
    : QObject(parent),
      m_connection(
          QStringLiteral("korvane-archive-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Archive::~Archive()
{
    close();
}

QSqlDatabase Archive::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool Archive::isOpen() const
{
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

void Archive::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool Archive::fail(const QString& what, const QString& why)
{
    const QString reason = ArchiveError::oneLine(why);
    m_error = reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason);
    return false;
}

namespace {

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

bool Archive::upgrade()
{
    m_error.clear();
    if (!isOpen())
        return fail(QStringLiteral("no archive is open"), QString());
    QString error;
    ArchiveSchema::Readiness now;
    if (!ArchiveSchema::prepare(database(), m_dialect, m_location.toString(), m_readOnly.isEmpty(),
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
    if (location.isSQLite()) {
        m_dialect = ArchiveSchema::Dialect::SQLite;
        if (!openSQLite()) {
            close();
            return false;
        }
    } else if (location.isPostgreSQL()) {
        m_dialect = ArchiveSchema::Dialect::PostgreSQL;
        if (!openPostgreSQL()) {
            close();
            return false;
        }
    } else {
        return fail(QStringLiteral("no archive location given"), QString());
    }
    QString error;
    if (!ArchiveSchema::prepare(database(), m_dialect, location.toString(), m_readOnly.isEmpty(),
                                false, &m_schema, &error)) {
        close();
        return fail(error, QString());
    }
    return true;
}

bool Archive::openSQLite()
{
    const QString path = m_location.filePath();
    const QString where = m_location.toString();
    const QString network = NetworkFileSystem::kindOf(path);
    if (!network.isEmpty()) {
        return fail(QStringLiteral("the archive %1 is on %2, where SQLite's locking is not safe")
                        .arg(where, network),
                    QStringLiteral("keep it on a local disk, or share a PostgreSQL server "
                                   "(--archive postgresql://host/dbname)"));
    }
    const QFileInfo info(path);
    const QString folder = NetworkFileSystem::realFolder(path);
    const bool folderWritable = QFileInfo(folder).isWritable();
    if (info.exists()) {
        if (info.isDir())
            return fail(QStringLiteral("the archive %1 is a folder").arg(where), QString());
        // SQLite keeps its write-ahead log beside the file: without the folder it only reads.
        if (!folderWritable || !info.isWritable())
            m_readOnly =
                QStringLiteral("the archive %1 is read-only: %2 cannot be written")
                    .arg(where, folderWritable ? QStringLiteral("the file")
                                               : QStringLiteral("its folder %1")
                                                     .arg(QDir::toNativeSeparators(folder)));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read the archive %1").arg(where),
                        file.errorString());
        const QByteArray head = file.read(SQLiteMagic.size());
        if (info.size() > 0 && head != SQLiteMagic)
            return fail(
                QStringLiteral("%1 is not a Korvane archive (not a SQLite database)").arg(where),
                QString());
    } else if (QFileInfo::exists(info.absolutePath()) && !folderWritable) {
        return fail(QStringLiteral("cannot create the archive %1: its folder %2 is read-only")
                        .arg(where, QDir::toNativeSeparators(folder)),
                    QString());
    } else if (!QDir().mkpath(info.absolutePath())) {
        return fail(QStringLiteral("cannot create the folder of the archive %1").arg(where),
                    QString());
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return fail(QStringLiteral("cannot open the archive %1").arg(where),
                    QStringLiteral("Qt's SQLite driver is missing (Debian: libqt5sql5-sqlite)"));
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs);
    if (!m_readOnly.isEmpty()) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        // With no log beside it (and none can be made) the file is all there is to read.
        if (!folderWritable && !QFileInfo::exists(path + QStringLiteral("-wal"))) {
            options += QStringLiteral(";QSQLITE_OPEN_URI");
            db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                               QStringLiteral("?immutable=1"));
        }
    }
    db.setConnectOptions(options);
    if (!db.open())
        return fail(QStringLiteral("cannot open the archive %1").arg(where), db.lastError().text());

    // Before anything is changed (the journal mode is written into the file): a damaged file
    // fails to list its tables, another program's database has tables of its own.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master")))
        return fail(QStringLiteral("%1 is not a usable Korvane archive (damaged, or not a SQLite "
                                   "database)")
                        .arg(where),
                    query.lastError().text());
    int readableBy = 0;
    QString writtenBy, problem;
    if (ArchiveSchema::version(db, &readableBy, &writtenBy, &problem) < 0)
        return fail(
            problem.isEmpty()
                ? QStringLiteral("%1 is not a Korvane archive (it holds other tables)").arg(where)
                : QStringLiteral("%1 cannot be read as a Korvane archive").arg(where),
            problem);

    // WAL lets readers go on while one program writes; the busy time-out makes a second writer
    // wait for the first instead of failing. Switching to it needs the file to itself for a
    // moment, and where waiting could deadlock (another program creating or migrating the same
    // archive right now) SQLite answers "locked" at once instead of calling the busy handler:
    // the switch is asked again until the busy time-out has passed. No read may be left open.
    query.finish();
    if (!m_readOnly.isEmpty())
        return true; // the journal mode is the file's; nothing is written here
    QElapsedTimer waited;
    waited.start();
    bool switched = false;
    for (;;) {
        switched = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query.next();
        const QString code = query.lastError().nativeErrorCode();
        const bool locked = code == QLatin1String("5") || code == QLatin1String("6");
        if (switched || !locked || waited.elapsed() > BusyTimeoutMs)
            break;
        query.finish();
        QThread::msleep(20);
    }
    if (!switched)
        return fail(QStringLiteral("%1 is not a usable Korvane archive (damaged, or not a SQLite "
                                   "database)")
                        .arg(where),
                    query.lastError().text());
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("cannot use the archive %1").arg(where),
                    QStringLiteral("SQLite refused its write-ahead log"));
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return fail(QStringLiteral("cannot use the archive %1").arg(where),
                    query.lastError().text());
    return true;
}

bool Archive::openPostgreSQL()
{
    const QString where = m_location.toString();
    QString unsafe;
    if (!m_location.checkSocketFolder(&unsafe))
        return fail(QStringLiteral("cannot reach the archive %1").arg(where), unsafe);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    if (!db.isValid())
        return fail(QStringLiteral("cannot open the archive %1").arg(where),
                    QStringLiteral("Qt's PostgreSQL driver is missing (Debian: libqt5sql5-psql)"));
    // Without a password of the program's own, libpq takes one from PGPASSWORD, ~/.pgpass or a
    // service file.
    if (!m_password.isEmpty())
        db.setPassword(m_password);
    db.setHostName(m_location.host());
    if (m_location.port() > 0)
        db.setPort(m_location.port());
    db.setDatabaseName(m_location.database());
    db.setUserName(m_location.user());
    db.setConnectOptions(m_location.connectOptions());
    if (!db.open())
        return fail(QStringLiteral("cannot reach the archive %1").arg(where),
                    db.lastError().text().simplified());
    return true;
}

QVector<ArchivedRecording> Archive::list(const ArchiveFilter& filter, bool* ok)
{
    QVector<ArchivedRecording> recordings;
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(listColumns(), listFrom());
    QStringList conditions;
    QVariantList values;
    if (!filter.id.isEmpty()) {
        conditions << QStringLiteral("r.uid = ?");
        values << filter.id.toLower();
    }
    if (filter.barcode != 0) {
        conditions << QStringLiteral("m.barcode = ?");
        values << qint64(filter.barcode);
    }
    if (filter.since.isValid()) {
        conditions << QStringLiteral("r.start_utc >= ?");
        values << isoUtc(filter.since);
    }
    if (filter.until.isValid()) {
        conditions << QStringLiteral("r.start_utc < ?");
        values << isoUtc(filter.until);
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY (r.start_utc IS NULL), r.start_utc DESC, r.address DESC, "
                          "r.version DESC");

    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A statement the server refuses fails here already, with the reason; exec() would lose it.
    const bool prepared = query.prepare(sql);
    for (const QVariant& value : qAsConst(values))
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        fail(QStringLiteral("cannot list the archive %1").arg(m_location.toString()),
             query.lastError().text());
        if (ok)
            *ok = false;
        return recordings;
    }
    while (query.next()) {
        ArchivedRecording recording = rowToRecording(query);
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
    const bool prepared =
        query.prepare(QStringLiteral("SELECT header, data, id FROM recordings WHERE uid = ?"));
    query.addBindValue(id.toLower());
    bool found = prepared && query.exec() && query.next();
    QString why = query.lastError().text();
    QByteArray read;
    if (found) {
        read = query.value(0).toByteArray() + query.value(1).toByteArray();
        found = ArchiveGrowth::appendTails(database(), query.value(2).toLongLong(), &read, &why);
    }
    if (ok)
        *ok = found;
    if (!found) {
        fail(QStringLiteral("cannot read recording %1 of the archive %2")
                 .arg(id, m_location.toString()),
             why);
        return QByteArray();
    }
    return read;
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
    // Each change is a further entry of the recording's record, none replaces one.
    ArchiveTransaction transaction(database(), m_dialect);
    QString why = transaction.error();
    qint64 rowId = -1;
    bool done = transaction.isActive() && rowIdOf(recording.id, &rowId, &why);
    for (const auto& field :
         {std::make_pair("site", &site), std::make_pair("operator", &operatorName),
          std::make_pair("note", &note)}) {
        if (done && *field.second)
            done = ArchiveHistory::amend(database(), m_dialect, ArchiveHistory::Subject::Recording,
                                         rowId, field.first, **field.second, false, &why);
    }
    if (!done || !transaction.commit())
        return fail(QStringLiteral("cannot annotate recording %1 in the archive %2")
                        .arg(id, m_location.toString()),
                    done ? transaction.error() : why);
    return true;
}

bool Archive::rowIdOf(const QString& id, qint64* rowId, QString* why)
{
    QSqlQuery row(database());
    row.prepare(QStringLiteral("SELECT id FROM recordings WHERE uid = ?"));
    row.addBindValue(id.toLower());
    if (!row.exec() || !row.next()) {
        *why = row.lastError().isValid() ? ArchiveError::reason(row.lastError())
                                         : QStringLiteral("the archive %1 holds no recording %2")
                                               .arg(m_location.toString(), id);
        return false;
    }
    *rowId = row.value(0).toLongLong();
    return true;
}

QVector<ArchiveChange> Archive::history(const QString& id, bool* ok)
{
    m_error.clear();
    QVector<ArchiveChange> changes;
    ArchivedRecording recording;
    qint64 rowId = -1;
    QString why;
    bool done = find(id, &recording) && rowIdOf(recording.id, &rowId, &why);
    if (done) {
        QSqlQuery import(database());
        import.prepare(QStringLiteral("SELECT imported_utc, COALESCE(account, os_user), program "
                                      "FROM recordings WHERE id = ?"));
        import.addBindValue(rowId);
        done = import.exec() && import.next();
        if (done) {
            ArchiveChange imported;
            imported.kind = ArchiveChange::Kind::Imported;
            imported.when = fromIso(import.value(0));
            imported.account = import.value(1).toString();
            imported.program = import.value(2).toString();
            changes.append(imported);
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
        fail(why, QString());
    }
    if (ok)
        *ok = done;
    return done ? changes : QVector<ArchiveChange>();
}

QVector<ArchiveChange> Archive::meterHistory(quint32 barcode, bool* ok)
{
    m_error.clear();
    QVector<ArchiveChange> changes;
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT id FROM meters WHERE barcode = ?"));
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
    if (!done && !why.isEmpty())
        fail(QStringLiteral("cannot read the history of meter %1 in the archive %2")
                 .arg(barcode)
                 .arg(m_location.toString()),
             why);
    if (ok)
        *ok = done;
    return done ? changes : QVector<ArchiveChange>();
}

bool Archive::grant(const QString& role, bool readOnly)
{
    m_error.clear();
    if (!isOpen())
        return fail(QStringLiteral("no archive is open"), QString());
    QString error;
    if (!ArchiveAccess::grant(database(), m_dialect, m_location.toString(), role, readOnly, &error))
        return fail(error, QString());
    return true;
}

qint64 Archive::meterId(quint32 barcode)
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO meters (barcode) VALUES (?) ON CONFLICT DO NOTHING"));
    query.addBindValue(qint64(barcode));
    if (!query.exec()) {
        fail(QStringLiteral("cannot add meter %1 to the archive %2")
                 .arg(barcode)
                 .arg(m_location.toString()),
             query.lastError().text());
        return -1;
    }
    query.prepare(QStringLiteral("SELECT id FROM meters WHERE barcode = ?"));
    query.addBindValue(qint64(barcode));
    if (!query.exec() || !query.next()) {
        fail(QStringLiteral("cannot find meter %1 in the archive %2")
                 .arg(barcode)
                 .arg(m_location.toString()),
             query.lastError().text());
        return -1;
    }
    return query.value(0).toLongLong();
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
    ArchiveTransaction transaction(database(), m_dialect);
    if (!transaction.isActive())
        return fail(QStringLiteral("cannot change the archive %1").arg(m_location.toString()),
                    transaction.error());
    const qint64 id = meterId(barcode);
    if (id < 0)
        return false;
    QString why;
    if (name && !ArchiveHistory::amend(database(), m_dialect, ArchiveHistory::Subject::Meter, id,
                                       "name", *name, false, &why))
        return fail(QStringLiteral("cannot name meter %1").arg(barcode), why);
    if (calibrated &&
        !ArchiveHistory::amend(
            database(), m_dialect, ArchiveHistory::Subject::Meter, id, "calibrated",
            calibrated->isValid() ? calibrated->toString(Qt::ISODate) : QString(), false, &why))
        return fail(QStringLiteral("cannot set the calibration date of meter %1").arg(barcode),
                    why);
    if (!transaction.commit())
        return fail(QStringLiteral("cannot change the archive %1").arg(m_location.toString()),
                    transaction.error());
    return true;
}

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
        QStringLiteral("SELECT %1%2 FROM %3 WHERE m.barcode = ? AND r.kind = ? AND "
                       "r.address = ? AND r.match_key = ? ORDER BY r.version DESC "
                       "LIMIT 1")
            .arg(listColumns(), bytes ? QStringLiteral(", r.header, r.data, r.id") : QString(),
                 listFrom()));
    query.addBindValue(qint64(barcode));
    query.addBindValue(int(kind));
    query.addBindValue(qint64(address));
    query.addBindValue(isoUtc(start));
    if (!prepared || !query.exec())
        return fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
                    query.lastError().text());
    if (!query.next())
        return false;
    *out = rowToRecording(query);
    if (bytes) {
        *bytes = query.value(24).toByteArray() + query.value(25).toByteArray();
        QString why;
        if (!ArchiveGrowth::appendTails(database(), query.value(26).toLongLong(), bytes, &why))
            return fail(QStringLiteral("cannot read the archive %1").arg(m_location.toString()),
                        why);
    }
    return true;
}

QString Archive::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString Archive::makeId(const ArchivedRecording& recording, const QString& matchKey, int length)
{
    // Crockford's alphabet: no I, L, O or U, which read as 1, 1, 0 or V.
    static const char Alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
    const QByteArray key = QStringLiteral("%1/%2/%3/%4/%5")
                               .arg(recording.barcode)
                               .arg(int(recording.kind))
                               .arg(recording.address)
                               .arg(matchKey)
                               .arg(recording.version)
                               .toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    QString id;
    int bits = 0;
    quint32 buffer = 0;
    for (int i = 0; i < hash.size() && id.size() < length; ++i) {
        buffer = (buffer << 8) | uchar(hash.at(i));
        bits += 8;
        while (bits >= 5 && id.size() < length) {
            bits -= 5;
            id += QLatin1Char(Alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    return id;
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
    ArchiveTransaction transaction(database(), m_dialect);
    if (!transaction.isActive()) {
        fail(QStringLiteral("cannot write to the archive %1").arg(m_location.toString()),
             transaction.error());
        return StoreOutcome::Failed;
    }
    const StoreOutcome outcome = storeInTransaction(recording, bytes);
    if (outcome == StoreOutcome::Failed)
        return outcome;
    if (!transaction.commit()) {
        fail(QStringLiteral("cannot write to the archive %1").arg(m_location.toString()),
             transaction.error());
        return StoreOutcome::Failed;
    }
    return outcome;
}

Archive::StoreOutcome Archive::storeInTransaction(const ArchivedRecording& given,
                                                  const QByteArray& bytes)
{
    const QString where = m_location.toString();
    auto failedWith = [&](const QString& what, const QSqlError& error) {
        fail(QStringLiteral("%1 in the archive %2").arg(what, where), error.text());
        return StoreOutcome::Failed;
    };
    auto failed = [&](const QString& what, const QSqlQuery& query) {
        return failedWith(what, query.lastError());
    };
    QString amendError; // why fillAnnotations() or setGrowing() failed
    const qint64 meter = meterId(given.barcode);
    if (meter < 0)
        return StoreOutcome::Failed;
    QSqlQuery query(database());
    if (m_dialect == ArchiveSchema::Dialect::PostgreSQL) {
        query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        query.addBindValue(familyLockKey(given.barcode, given.kind, given.address));
        if (!query.exec())
            return failed(QStringLiteral("cannot lock a recording"), query);
    }

    const QString sha = sha256Hex(bytes);
    const QString matchKey = matchKeyOf(given, sha);

    // Everything archived under this recording's key; without a stamp, every recording without
    // one at the same address, since such a recording's key changes as it grows.
    query.prepare(QStringLiteral("SELECT r.id, r.version, %1, %2, r.header, r.data FROM "
                                 "recordings r %3 WHERE r.meter_id = ? AND r.kind = ? AND "
                                 "r.address = ? AND %4 ORDER BY r.version")
                      .arg(ArchiveGrowth::currentSql("sha256"),
                           ArchiveGrowth::currentSql("growing"), ArchiveGrowth::joinSql(),
                           given.start.isValid() ? QStringLiteral("r.match_key = ?")
                                                 : QStringLiteral("r.start_utc IS NULL")));
    query.addBindValue(meter);
    query.addBindValue(int(given.kind));
    query.addBindValue(qint64(given.address));
    if (given.start.isValid())
        query.addBindValue(matchKey);
    if (!query.exec())
        return failed(QStringLiteral("cannot look up a recording"), query);
    struct Row
    {
        qint64 id;
        int version;
        QString sha;
        bool growing;
        QByteArray bytes;
    };
    std::vector<Row> rows;
    while (query.next()) {
        rows.push_back({query.value(0).toLongLong(), query.value(1).toInt(),
                        query.value(2).toString(), query.value(3).toInt() != 0,
                        query.value(4).toByteArray() + query.value(5).toByteArray()});
    }
    for (Row& row : rows) {
        if (!ArchiveGrowth::appendTails(database(), row.id, &row.bytes, &amendError))
            return failedWith(QStringLiteral("cannot look up a recording"), QSqlError(amendError));
    }

    // What users wrote travels with a copy: it fills the fields this archive has empty.
    auto fillAnnotations = [&](qint64 id) {
        for (const auto& field :
             {std::make_pair("site", &given.site), std::make_pair("operator", &given.operatorName),
              std::make_pair("note", &given.note)}) {
            if (!field.second->isEmpty() &&
                !ArchiveHistory::amend(database(), m_dialect, ArchiveHistory::Subject::Recording,
                                       id, field.first, *field.second, true, &amendError))
                return false;
        }
        return true;
    };
    auto setGrowing = [&](const Row& row) {
        if (row.growing == given.growing || given.growing)
            return true; // a recording once closed is never reopened
        return ArchiveGrowth::close(database(), m_dialect, row.id, &amendError);
    };

    // 1. These very bytes are archived.
    for (const Row& row : rows) {
        if (row.sha == sha) {
            if (!setGrowing(row))
                return failedWith(QStringLiteral("cannot update a recording"),
                                  QSqlError(amendError));
            if (!fillAnnotations(row.id))
                return failedWith(QStringLiteral("cannot annotate a recording"),
                                  QSqlError(amendError));
            return StoreOutcome::Unchanged;
        }
    }
    // 2. The archived bytes of a recording that was still being written have grown: what is new
    // is added after them, and the longer bytes are the recording's. Never the other way round.
    const int headerSize = qMin(bytes.size(), int(DataEntry::HeaderSize));
    for (const Row& row : rows) {
        if (!row.growing || bytes.size() <= row.bytes.size() || !bytes.startsWith(row.bytes))
            continue;
        if (!given.start.isValid() && row.version != 1)
            continue;
        if (!ArchiveGrowth::grow(database(), m_dialect, row.id, bytes.mid(row.bytes.size()),
                                 bytes.size(), sha, matchKey, given.endAddress, given.growing,
                                 given.updated.isValid() ? given.updated
                                                         : QDateTime::currentDateTimeUtc(),
                                 &amendError))
            return failedWith(QStringLiteral("cannot update a recording"), QSqlError(amendError));
        if (!fillAnnotations(row.id))
            return failedWith(QStringLiteral("cannot annotate a recording"), QSqlError(amendError));
        return StoreOutcome::Updated;
    }
    // 3. A read older than what is archived (a shorter start of archived bytes) adds nothing.
    for (const Row& row : rows) {
        if (row.bytes.startsWith(bytes))
            return StoreOutcome::Unchanged;
    }

    // 4. New: the first version, or a further one beside those archived.
    ArchivedRecording recording = given;
    recording.version = 1;
    if (given.start.isValid()) {
        for (const Row& row : rows)
            recording.version = qMax(recording.version, row.version + 1);
    }
    QString id;
    const auto taken = [&](const QString& candidate) {
        QSqlQuery check(database());
        check.prepare(QStringLiteral("SELECT 1 FROM recordings WHERE uid = ?"));
        check.addBindValue(candidate);
        return !check.exec() || check.next();
    };
    if (!given.id.isEmpty() && !taken(given.id.toLower()))
        id = given.id.toLower();
    for (int length = 8; id.isEmpty() && length <= 52; length += 4) {
        const QString candidate = makeId(recording, matchKey, length);
        if (!taken(candidate))
            id = candidate;
    }
    if (id.isEmpty()) {
        fail(QStringLiteral("no free id for a recording in the archive %1").arg(where), QString());
        return StoreOutcome::Failed;
    }

    const bool fresh = !recording.imported.isValid();
    QSqlQuery insert(database());
    insert.prepare(
        QStringLiteral(
            "INSERT INTO recordings (uid, meter_id, kind, start_utc, address, match_key, version, "
            "header, data, byte_count, sha256, end_address, growing, is_public, identity, "
            "database_id, hardware_version, firmware, bootloader, imported_utc, updated_utc, host, "
            "os_user, program, account) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, %1)")
            // on a server its own name for the connection's role
            .arg(m_dialect == ArchiveSchema::Dialect::PostgreSQL ? QStringLiteral("current_user")
                                                                 : QStringLiteral("?")));
    insert.addBindValue(id);
    insert.addBindValue(meter);
    insert.addBindValue(int(recording.kind));
    insert.addBindValue(recording.start.isValid() ? QVariant(isoUtc(recording.start))
                                                  : QVariant(QVariant::String));
    insert.addBindValue(qint64(recording.address));
    insert.addBindValue(matchKey);
    insert.addBindValue(recording.version);
    insert.addBindValue(bytes.left(headerSize));
    insert.addBindValue(bytes.mid(headerSize));
    insert.addBindValue(qint64(bytes.size()));
    insert.addBindValue(sha);
    insert.addBindValue(qint64(recording.endAddress));
    insert.addBindValue(recording.growing ? 1 : 0);
    insert.addBindValue(recording.isPublic ? 1 : 0);
    insert.addBindValue(notNull(recording.identity));
    insert.addBindValue(qint64(recording.databaseId));
    insert.addBindValue(recording.hardwareVersion);
    insert.addBindValue(notNull(recording.firmware));
    insert.addBindValue(notNull(recording.bootloader));
    insert.addBindValue(isoUtc(fresh ? QDateTime::currentDateTimeUtc() : recording.imported));
    insert.addBindValue(recording.updated.isValid() ? QVariant(isoUtc(recording.updated))
                                                    : QVariant(QVariant::String));
    insert.addBindValue(notNull(recording.host));
    insert.addBindValue(notNull(recording.user));
    insert.addBindValue(notNull(recording.program));
    if (m_dialect == ArchiveSchema::Dialect::SQLite)
        insert.addBindValue(ArchiveHistory::systemUser());
    if (!insert.exec())
        return failed(QStringLiteral("cannot add a recording"), insert);
    QSqlQuery added(database());
    added.prepare(QStringLiteral("SELECT id FROM recordings WHERE uid = ?"));
    added.addBindValue(id);
    if (!added.exec() || !added.next())
        return failed(QStringLiteral("cannot add a recording"), added);
    if (!fillAnnotations(added.value(0).toLongLong()))
        return failedWith(QStringLiteral("cannot annotate a recording"), QSqlError(amendError));
    return rows.empty() || !given.start.isValid() ? StoreOutcome::Added : StoreOutcome::Version;
}

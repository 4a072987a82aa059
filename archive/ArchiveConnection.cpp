// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveConnection.h"

#include "Archive.h"
#include "NetworkFileSystem.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVariant>

namespace {

QAtomicInt connectionCounter;

// The first bytes of every SQLite database file.
const QByteArray SQLiteMagic("SQLite format 3\0", 16);

bool failed(QString* error, const QString& what, const QString& why)
{
    *error = Archive::problem(what, why);
    return false;
}

} // namespace

ArchiveConnection::ArchiveConnection()
    : m_name(QStringLiteral("korvane-archive-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

ArchiveConnection::~ArchiveConnection()
{
    close();
}

QSqlDatabase ArchiveConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool ArchiveConnection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void ArchiveConnection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool ArchiveConnection::open(const ArchiveLocation& location, const QString& password,
                             QString* error)
{
    close();
    m_readOnly.clear();
    bool opened = false;
    if (location.isSQLite()) {
        m_dialect = ArchiveSchema::Dialect::SQLite;
        opened = openSQLite(location, error);
    } else if (location.isPostgreSQL()) {
        m_dialect = ArchiveSchema::Dialect::PostgreSQL;
        opened = openPostgreSQL(location, password, error);
    } else {
        return failed(error, QStringLiteral("no archive location given"), QString());
    }
    if (!opened)
        close();
    return opened;
}

bool ArchiveConnection::openSQLite(const ArchiveLocation& location, QString* error)
{
    const QString path = location.filePath();
    const QString where = location.toString();
    const QString network = NetworkFileSystem::kindOf(path);
    if (!network.isEmpty()) {
        return failed(error,
                      QStringLiteral("the archive %1 is on %2, where SQLite's locking is not safe")
                          .arg(where, network),
                      QStringLiteral("keep it on a local disk, or share a PostgreSQL server "
                                     "(--archive postgresql://host/dbname)"));
    }
    const QFileInfo info(path);
    const QString folder = NetworkFileSystem::realFolder(path);
    const bool folderWritable = QFileInfo(folder).isWritable();
    if (info.exists()) {
        if (info.isDir())
            return failed(error, QStringLiteral("the archive %1 is a folder").arg(where),
                          QString());
        // SQLite keeps its write-ahead log beside the file: without the folder it only reads.
        if (!folderWritable || !info.isWritable())
            m_readOnly =
                QStringLiteral("the archive %1 is read-only: %2 cannot be written")
                    .arg(where, folderWritable ? QStringLiteral("the file")
                                               : QStringLiteral("its folder %1")
                                                     .arg(QDir::toNativeSeparators(folder)));
        // Asked without opening it: see below.
        if (!info.isReadable())
            return failed(error, QStringLiteral("cannot read the archive %1").arg(where),
                          QStringLiteral("Permission denied"));
    } else if (QFileInfo::exists(info.absolutePath()) && !folderWritable) {
        return failed(error,
                      QStringLiteral("cannot create the archive %1: its folder %2 is read-only")
                          .arg(where, QDir::toNativeSeparators(folder)),
                      QString());
    } else if (!QDir().mkpath(info.absolutePath())) {
        return failed(error,
                      QStringLiteral("cannot create the folder of the archive %1").arg(where),
                      QString());
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!db.isValid())
        return failed(error, QStringLiteral("cannot open the archive %1").arg(where),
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
        return failed(error, QStringLiteral("cannot open the archive %1").arg(where),
                      db.lastError().text());

    // Before anything is changed (the journal mode is written into the file): a damaged file
    // fails to list its tables, another program's database has tables of its own.
    const QString unusable =
        QStringLiteral("%1 is not a usable Korvane archive (damaged, or not a SQLite database)")
            .arg(where);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master"))) {
        // Only now is the file opened past SQLite: closing a descriptor of a database file drops
        // every lock this process holds on it, those of its other connections too (another
        // program would then take their log away). A file SQLite refuses has no such locks.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > 0 &&
            file.read(SQLiteMagic.size()) != SQLiteMagic)
            return failed(
                error,
                QStringLiteral("%1 is not a Korvane archive (not a SQLite database)").arg(where),
                QString());
        return failed(error, unusable, query.lastError().text());
    }
    int readableBy = 0;
    QString writtenBy, problem;
    if (ArchiveSchema::version(db, &readableBy, &writtenBy, &problem) < 0)
        return failed(
            error,
            problem.isEmpty()
                ? QStringLiteral("%1 is not a Korvane archive (it holds other tables)").arg(where)
                : QStringLiteral("%1 cannot be read as a Korvane archive").arg(where),
            problem);

    // No read may be left open while the journal mode changes.
    query.finish();
    if (!m_readOnly.isEmpty())
        return true; // the journal mode is the file's; nothing is written here
    if (!switchToWal(&query))
        return failed(error, unusable, query.lastError().text());
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return failed(error, QStringLiteral("cannot use the archive %1").arg(where),
                      QStringLiteral("SQLite refused its write-ahead log"));
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return failed(error, QStringLiteral("cannot use the archive %1").arg(where),
                      query.lastError().text());
    return true;
}

// Switching to WAL needs the file to itself for a moment, and where waiting could deadlock
// (another program creating or migrating the same archive right now) SQLite answers "locked" at
// once instead of calling the busy handler: the switch is asked again until the busy time-out
// has passed.
bool ArchiveConnection::switchToWal(QSqlQuery* query)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (query->exec(QStringLiteral("PRAGMA journal_mode=WAL")) && query->next())
            return true;
        const QString code = query->lastError().nativeErrorCode();
        const bool locked = code == QLatin1String("5") || code == QLatin1String("6");
        if (!locked || waited.elapsed() > BusyTimeoutMs)
            return false;
        query->finish();
        QThread::msleep(20);
    }
}

bool ArchiveConnection::openPostgreSQL(const ArchiveLocation& location, const QString& password,
                                       QString* error)
{
    const QString where = location.toString();
    QString unsafe;
    if (!location.checkSocketFolder(&unsafe))
        return failed(error, QStringLiteral("cannot reach the archive %1").arg(where), unsafe);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    if (!db.isValid())
        return failed(
            error, QStringLiteral("cannot open the archive %1").arg(where),
            QStringLiteral("Qt's PostgreSQL driver is missing (Debian: libqt5sql5-psql)"));
    // Without a password of the program's own, libpq takes one from PGPASSWORD, ~/.pgpass or a
    // service file.
    if (!password.isEmpty())
        db.setPassword(password);
    db.setHostName(location.host());
    if (location.port() > 0)
        db.setPort(location.port());
    db.setDatabaseName(location.database());
    db.setUserName(location.user());
    db.setConnectOptions(location.connectOptions());
    if (!db.open())
        return failed(error, QStringLiteral("cannot reach the archive %1").arg(where),
                      db.lastError().text().simplified());
    return true;
}

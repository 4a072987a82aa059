// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveLocation.h"
#include "ArchiveSchema.h"

#include <QSqlDatabase>
#include <QString>

// The database connection of one Archive, under a name of its own, closed when this goes. It
// belongs to the thread that opened it.
//
// A SQLite file is checked before anything is written to it (not on a network file system, a
// SQLite database, no other program's tables), then switched to WAL with a busy time-out, so
// that readers go on while one program writes and a second writer waits for the first, and
// its foreign keys are enforced. A PostgreSQL server is reached with the location's settings,
// the password given (if any) and a time-out of 10 s.
class ArchiveConnection
{
public:
    // How long SQLite waits for another writer's transaction before it gives up.
    static constexpr int BusyTimeoutMs = 30000;

    ArchiveConnection();
    ~ArchiveConnection();
    ArchiveConnection(const ArchiveConnection&) = delete;
    ArchiveConnection& operator=(const ArchiveConnection&) = delete;

    // False with error saying why (one line, naming the location, never the password).
    bool open(const ArchiveLocation& location, const QString& password, QString* error);
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;
    ArchiveSchema::Dialect dialect() const { return m_dialect; }
    // Why nothing can be written (a SQLite file in a folder the user cannot write: it is open
    // for reading only), or empty.
    QString readOnlyReason() const { return m_readOnly; }

private:
    bool openSQLite(const ArchiveLocation& location, QString* error);
    bool openPostgreSQL(const ArchiveLocation& location, const QString& password, QString* error);
    // Asks SQLite for its write-ahead log until it answers or the busy time-out has passed.
    static bool switchToWal(QSqlQuery* query);

    QString m_name;
    ArchiveSchema::Dialect m_dialect = ArchiveSchema::Dialect::SQLite;
    QString m_readOnly;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveSchema.h"

#include <QSqlDatabase>
#include <QString>

// One write transaction on an archive connection, rolled back unless committed. On SQLite it
// takes the write lock at once (BEGIN IMMEDIATE): a transaction that first reads and then writes
// could otherwise meet another writer half-way and fail instead of waiting its turn.
class ArchiveTransaction
{
public:
    ArchiveTransaction(QSqlDatabase db, ArchiveSchema::Dialect dialect);
    ~ArchiveTransaction();
    ArchiveTransaction(const ArchiveTransaction&) = delete;
    ArchiveTransaction& operator=(const ArchiveTransaction&) = delete;

    // The transaction began; else error() says why.
    bool isActive() const { return m_active; }
    bool commit();
    QString error() const { return m_error; }

private:
    bool run(const QString& statement);

    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

// Ties one SQL transaction to an object's lifetime: the constructor begins it, commit() ends it,
// and the destructor rolls back what is still open, with each statement going through run().
ArchiveTransaction::ArchiveTransaction(QSqlDatabase db, ArchiveSchema::Dialect dialect) : m_db(db)
{
    m_active = run(dialect == ArchiveSchema::Dialect::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN"));
}

ArchiveTransaction::~ArchiveTransaction()
{
    if (m_active)
        run(QStringLiteral("ROLLBACK"));
}

bool ArchiveTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before COMMIT, so the destructor sends no second ROLLBACK and a repeated commit()
    // returns false.
    m_active = false;
    if (run(QStringLiteral("COMMIT")))
        return true;
    run(QStringLiteral("ROLLBACK"));
    return false;
}

bool ArchiveTransaction::run(const QString& statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    if (m_error.isEmpty()) // the first failure says why; a rollback after it adds nothing
        m_error = query.lastError().text();
    return false;
}

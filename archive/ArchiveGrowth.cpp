// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveGrowth.h"

#include "ArchiveError.h"
#include "ArchiveHistory.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool failed(const QSqlQuery& query, QString* error)
{
    *error = ArchiveError::reason(query.lastError());
    return false;
}

} // namespace

QString ArchiveGrowth::joinSql()
{
    return QStringLiteral("LEFT JOIN recording_tails t ON t.id = (SELECT MAX(n.id) FROM "
                          "recording_tails n WHERE n.recording_id = r.id)");
}

QString ArchiveGrowth::currentSql(const char* column)
{
    return QStringLiteral("(CASE WHEN t.id IS NULL THEN r.%1 ELSE t.%1 END)")
        .arg(QLatin1String(column));
}

bool ArchiveGrowth::appendTails(QSqlDatabase db, qint64 id, QByteArray* bytes, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT tail FROM recording_tails WHERE recording_id = ? AND "
                                 "tail IS NOT NULL ORDER BY id"));
    query.addBindValue(id);
    if (!query.exec())
        return failed(query, error);
    while (query.next())
        bytes->append(query.value(0).toByteArray());
    return true;
}

bool ArchiveGrowth::grow(QSqlDatabase db, ArchiveSchema::Dialect dialect, qint64 id,
                         const QByteArray& tail, qint64 byteCount, const QString& sha256,
                         const QString& matchKey, quint32 endAddress, bool growing,
                         const QDateTime& updated, QString* error)
{
    // On a server the trigger writes the account; a file takes the user of the system.
    const bool file = dialect == ArchiveSchema::Dialect::SQLite;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO recording_tails (recording_id, tail, byte_count, "
                                 "sha256, match_key, end_address, growing, updated_utc, "
                                 "program%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?%2)")
                      .arg(file ? QStringLiteral(", account") : QString(),
                           file ? QStringLiteral(", ?") : QString()));
    query.addBindValue(id);
    query.addBindValue(tail);
    query.addBindValue(byteCount);
    query.addBindValue(sha256);
    query.addBindValue(matchKey);
    query.addBindValue(qint64(endAddress));
    query.addBindValue(growing ? 1 : 0);
    query.addBindValue(updated.toUTC().toString(Qt::ISODate));
    query.addBindValue(ArchiveSchema::program());
    if (file)
        query.addBindValue(ArchiveHistory::systemUser());
    return query.exec() || failed(query, error);
}

bool ArchiveGrowth::close(QSqlDatabase db, ArchiveSchema::Dialect dialect, qint64 id,
                          QString* error)
{
    const bool file = dialect == ArchiveSchema::Dialect::SQLite;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO recording_tails (recording_id, tail, byte_count, "
                                 "sha256, match_key, end_address, growing, updated_utc, "
                                 "program%1) SELECT r.id, NULL, %2, %3, %4, %5, 0, %6, ?%7 FROM "
                                 "recordings r %8 WHERE r.id = ?")
                      .arg(file ? QStringLiteral(", account") : QString(), currentSql("byte_count"),
                           currentSql("sha256"), currentSql("match_key"), currentSql("end_address"),
                           currentSql("updated_utc"), file ? QStringLiteral(", ?") : QString(),
                           joinSql()));
    query.addBindValue(ArchiveSchema::program());
    if (file)
        query.addBindValue(ArchiveHistory::systemUser());
    query.addBindValue(id);
    return query.exec() || failed(query, error);
}

bool ArchiveGrowth::changes(QSqlDatabase db, qint64 id, QVector<ArchiveChange>* out, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT r.byte_count, t.byte_count, t.updated_utc, t.account, "
                                 "t.program, t.tail IS NULL FROM recordings r JOIN "
                                 "recording_tails t ON t.recording_id = r.id WHERE r.id = ? "
                                 "ORDER BY t.id"));
    query.addBindValue(id);
    if (!query.exec())
        return failed(query, error);
    QString before;
    while (query.next()) {
        if (before.isNull())
            before = query.value(0).toString();
        const QString after = query.value(1).toString();
        if (query.value(5).toBool())
            continue; // found closed: the bytes stayed as they were
        ArchiveChange change;
        change.kind = ArchiveChange::Kind::Grown;
        change.field = QStringLiteral("bytes");
        change.oldValue = before;
        change.newValue = after;
        change.when = QDateTime::fromString(query.value(2).toString(), Qt::ISODate).toUTC();
        change.account = query.value(3).toString();
        change.program = query.value(4).toString();
        out->append(change);
        before = after;
    }
    return true;
}

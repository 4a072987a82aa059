// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveGrowth.h"

#include "ArchiveError.h"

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

// The LEFT JOIN keeps recordings that have no tail, and MAX(n.id) picks a single tail, so a
// recording with several still gives one row.
QString ArchiveGrowth::joinSql()
{
    return QStringLiteral("LEFT JOIN %1 t ON t.id = (SELECT MAX(n.id) FROM %1 n WHERE n.%2 = r.id)")
        .arg(QLatin1String(Table), QLatin1String(RecordingColumn));
}

// The test is on t.id, not on the column, so a null in the newest tail counts as the present value
// and does not fall back to the row's. The column name goes into the SQL text unbound and must
// exist in both tables.
QString ArchiveGrowth::currentSql(const char* column)
{
    return QStringLiteral("(CASE WHEN t.id IS NULL THEN r.%1 ELSE t.%1 END)")
        .arg(QLatin1String(column));
}

QString ArchiveGrowth::grownSql()
{
    return QStringLiteral("(CASE WHEN t.id IS NULL THEN 0 ELSE 1 END) AS %1")
        .arg(QLatin1String(GrownColumn));
}

bool ArchiveGrowth::appendTails(QSqlDatabase db, qint64 id, QByteArray* bytes, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT tail FROM recording_tails WHERE recording_id = ? AND "
                                 "tail IS NOT NULL ORDER BY id"));
    query.addBindValue(id);
    // A failed query returns before bytes is touched.
    if (!query.exec())
        return failed(query, error);
    while (query.next())
        bytes->append(query.value(0).toByteArray());
    return true;
}

// Each tail stores the full length after it, so the length before is carried from row to row. An
// import of 100 bytes with tails at 150 and 180 gives 100 to 150, then 150 to 180.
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
        // Only the first row takes the length from the import; later ones use the previous
        // growth's.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveHistory.h"

#include "ArchiveError.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Stores each value a user writes as a new row of the amendments table and works out the present
// and the past from those rows. One rule ties reading to writing: for a subject and field, the row
// with the highest id holds the current value. subjectColumn() picks the column that links a row
// to a recording or a meter, and every statement here is built with it. The class keeps no state,
// so the connection comes from the caller.
QLatin1String subjectColumn(ArchiveHistory::Subject subject)
{
    return subject == ArchiveHistory::Subject::Recording ? QLatin1String("recording_id")
                                                         : QLatin1String("meter_id");
}

} // namespace

// The first variable that is not empty wins: with USER unset and USERNAME set to ann the result is
// ann. The fallback keeps the account from being blank.
QString ArchiveHistory::systemUser()
{
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"}) {
        const QString name = qEnvironmentVariable(variable);
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("unknown");
}

// For Meter, m.id and name the subquery matches a.meter_id = m.id and a.field = 'name'; it is NULL
// where no row matches. The outer query must not call its own table a, since the inner alias would
// hide it.
QString ArchiveHistory::currentSql(Subject subject, const QString& idColumn, const char* field)
{
    // The field names are this program's own words, never a user's.
    return QStringLiteral("(SELECT a.value FROM amendments a WHERE a.%1 = %2 AND a.field = '%3' "
                          "ORDER BY a.id DESC LIMIT 1)")
        .arg(subjectColumn(subject), idColumn, QLatin1String(field));
}

bool ArchiveHistory::amend(QSqlDatabase db, ArchiveSchema::Dialect dialect, Subject subject,
                           qint64 id, const char* field, const QString& value, bool onlyIfEmpty,
                           QString* error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM amendments WHERE %1 = ? AND field = ? ORDER "
                                 "BY id DESC LIMIT 1")
                      .arg(subjectColumn(subject)));
    query.addBindValue(id);
    query.addBindValue(QLatin1String(field));
    if (!query.exec()) {
        *error = ArchiveError::reason(query.lastError());
        return false;
    }
    // No row and a null value both become an empty string, so clearing a field that has no value
    // compares equal below and adds no row.
    const QString current = query.next() ? query.value(0).toString() : QString();
    if (current == value || (onlyIfEmpty && !current.isEmpty()))
        return true;

    // On a server the trigger writes who and when; a file takes them from this program.
    const bool file = dialect == ArchiveSchema::Dialect::SQLite;
    // %2 and %3 must grow together: six columns and six marks for SQLite, four of each otherwise.
    // The values below are bound in column order.
    query.prepare(QStringLiteral("INSERT INTO amendments (%1, field, value, program%2) VALUES "
                                 "(?, ?, ?, ?%3)")
                      .arg(subjectColumn(subject),
                           file ? QStringLiteral(", changed_utc, account") : QString(),
                           file ? QStringLiteral(", ?, ?") : QString()));
    query.addBindValue(id);
    query.addBindValue(QLatin1String(field));
    query.addBindValue(value.isEmpty() ? QVariant(QVariant::String) : QVariant(value));
    query.addBindValue(ArchiveSchema::program());
    if (file) {
        query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        query.addBindValue(systemUser());
    }
    if (!query.exec()) {
        *error = ArchiveError::reason(query.lastError());
        return false;
    }
    return true;
}

bool ArchiveHistory::changes(QSqlDatabase db, Subject subject, qint64 id,
                             QVector<ArchiveChange>* out, QString* error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT field, value, changed_utc, account, program FROM "
                                 "amendments WHERE %1 = ? ORDER BY id")
                      .arg(subjectColumn(subject)));
    query.addBindValue(id);
    if (!query.exec()) {
        *error = ArchiveError::reason(query.lastError());
        return false;
    }
    // Holds the last value seen of each field while the rows are replayed by id: a site set to A
    // and then to B gives the old values empty and A.
    QHash<QString, QString> current;
    while (query.next()) {
        ArchiveChange change;
        change.field = query.value(0).toString();
        change.newValue = query.value(1).toString();
        change.oldValue = current.value(change.field);
        current.insert(change.field, change.newValue);
        change.when = QDateTime::fromString(query.value(2).toString(), Qt::ISODate).toUTC();
        change.account = query.value(3).toString();
        change.program = query.value(4).toString();
        out->append(change);
    }
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveAccess.h"

#include "ArchiveError.h"
#include "ArchiveTransaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// The archive's tables; a member adds rows to all but schema_version.
const char* const Tables[] = {"schema_version", "meters", "recordings", "amendments",
                              "recording_tails"};

// Gives a name the form of a quoted SQL identifier, for GRANT and REVOKE, where a bound value
// cannot stand for a name. A quote inside is doubled so that it cannot end the identifier early:
// a"b becomes "a""b".
QString quotedName(const QString& name)
{
    QString inner = name;
    return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

bool ArchiveAccess::isRoleName(const QString& role)
{
    // One leading character and up to 62 more make the limit of 63, PostgreSQL's usual length for
    // an identifier. An empty name fails for want of the first character, and 1abc because it
    // starts with a digit.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,62}$"));
    return plain.match(role).hasMatch();
}

// The checks come first and only read; rights change in the transaction at the end. error is
// written without a null test, so the caller must pass a string; on success it is left as it was.
bool ArchiveAccess::grant(QSqlDatabase db, ArchiveSchema::Dialect dialect, const QString& location,
                          const QString& role, bool readOnly, QString* error)
{
    if (dialect != ArchiveSchema::Dialect::PostgreSQL) {
        *error = QStringLiteral("the archive %1 is a file: who may read or change it is the "
                                "file's permissions; rights are granted on a PostgreSQL server")
                     .arg(location);
        return false;
    }
    if (!isRoleName(role)) {
        *error = QStringLiteral("\"%1\" is no role name (letters, digits and _ . -, starting "
                                "with a letter or _, at most 63)")
                     .arg(role);
        return false;
    }
    const auto failed = [&](const QString& what, const QSqlQuery& query) {
        *error = QStringLiteral("%1: %2").arg(what, ArchiveError::reason(query.lastError()));
        return false;
    };
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ?"));
    query.addBindValue(role);
    if (!query.exec())
        return failed(QStringLiteral("cannot read the roles of %1").arg(location), query);
    if (!query.next()) {
        *error = QStringLiteral("the server of %1 has no role %2").arg(location, role);
        return false;
    }
    // Every table of the archive must be the connection's role's own: a GRANT of someone
    // else's table gives nothing and says so only as a warning.
    QStringList tables;
    for (const char* table : Tables)
        tables << QLatin1String(table);
    query.prepare(QStringLiteral(
        "SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
        "c.relnamespace WHERE n.nspname = current_schema() AND c.relname = ANY (string_to_array(?, "
        "',')) AND pg_has_role(current_user, c.relowner, 'USAGE')"));
    query.addBindValue(tables.join(QLatin1Char(',')));
    if (!query.exec() || !query.next())
        return failed(QStringLiteral("cannot read the tables of %1").arg(location), query);
    // The count reaches the size of the list, five, only if each table is in the current schema
    // and the connection's role has the rights of its owner. With one table missing or owned by an
    // unrelated role it is 4, and the grant is refused before anything changes.
    if (query.value(0).toInt() != tables.size()) {
        *error =
            QStringLiteral("only the owner of the archive %1 can grant rights on it").arg(location);
        return false;
    }
    // Taking back what the owner has would lock it out of its own archive.
    query.prepare(QStringLiteral("SELECT pg_has_role(?, c.relowner, 'MEMBER') FROM "
                                 "pg_catalog.pg_class c WHERE c.oid = to_regclass(format("
                                 "'%I.schema_version', current_schema()))"));
    query.addBindValue(role);
    // If schema_version cannot be found there is no row, which is reported as a failure just like
    // a query that did not run.
    if (!query.exec() || !query.next())
        return failed(QStringLiteral("cannot read the tables of %1").arg(location), query);
    // MEMBER holds for the owner and also for a role that belongs to it, directly or through other
    // roles, so these are turned away too.
    if (query.value(0).toBool()) {
        *error = QStringLiteral("%1 owns the archive %2: it has every right already")
                     .arg(role, location);
        return false;
    }
    if (!query.exec(QStringLiteral("SELECT current_schema()")) || !query.next())
        return failed(QStringLiteral("cannot read the schema of %1").arg(location), query);
    const QString schema = quotedName(query.value(0).toString());
    const QString grantee = quotedName(role);
    QStringList qualified;
    for (const QString& table : qAsConst(tables))
        qualified << schema + QLatin1Char('.') + quotedName(table);
    const QString all = qualified.join(QStringLiteral(", "));
    // The order matters: the REVOKE clears earlier table rights, so a member granted again as a
    // reader loses INSERT and gets SELECT back. Run last, it would take away the new rights. Both
    // values go into one arg() call, so a %2 inside a schema name is not taken for a placeholder.
    QStringList statements{
        QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(all, grantee),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, grantee),
        QStringLiteral("GRANT SELECT ON %1 TO %2").arg(all, grantee),
    };
    // mid(1) drops the first table, schema_version, from the INSERT grant, so that entry must stay
    // first in Tables.
    if (!readOnly)
        statements << QStringLiteral("GRANT INSERT ON %1 TO %2")
                          .arg(qualified.mid(1).join(QStringLiteral(", ")), grantee);
    // One transaction holds the REVOKE and the grants, so other sessions do not see the role
    // stripped of its rights in between. A failing statement returns before commit().
    ArchiveTransaction transaction(db, dialect);
    if (!transaction.isActive()) {
        *error = QStringLiteral("cannot change the archive %1: %2")
                     .arg(location, ArchiveError::oneLine(transaction.error()));
        return false;
    }
    for (const QString& statement : qAsConst(statements)) {
        if (!query.exec(statement))
            return failed(
                QStringLiteral("cannot grant %1 rights on the archive %2").arg(role, location),
                query);
    }
    if (!transaction.commit()) {
        *error = QStringLiteral("cannot grant %1 rights on the archive %2: %3")
                     .arg(role, location, ArchiveError::oneLine(transaction.error()));
        return false;
    }
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveError.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace ArchiveError {

QString oneLine(const QString& text)
{
    static const QRegularExpression statement(
        QStringLiteral("^\\s*(LINE \\d+:|QUERY:|CONTEXT:|STATEMENT:|\\^\\s*$)"));
    static const QRegularExpression mark(QStringLiteral("(^|: )(ERROR|FATAL|PANIC):\\s+"));
    static const QRegularExpression driver(
        QStringLiteral("^\\s*(\\(\\w+\\)\\s*)?(QPSQL|QSQLITE): "));
    QStringList kept;
    bool driverOnly = true;
    QStringList driverLines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || statement.match(line).hasMatch())
            continue;
        QString cleaned = line;
        // The first group puts back the ": " before a mark, so "failed: FATAL:  no entry" becomes
        // "failed: no entry".
        cleaned.replace(mark, QStringLiteral("\\1"));
        if (driver.match(cleaned).hasMatch()) {
            driverLines << cleaned.trimmed();
            continue;
        }
        // One line from the server is enough to drop the driver's lines, which otherwise are the
        // only reason there is.
        driverOnly = false;
        kept << cleaned.simplified();
    }
    // The driver's words ("QPSQL: Unable to create query") say nothing the server's do not.
    return (driverOnly ? driverLines : kept).join(QStringLiteral("; "));
}

QString reason(const QSqlError& error)
{
    const QString server = oneLine(error.databaseText());
    return server.isEmpty() ? oneLine(error.driverText()) : server;
}

} // namespace ArchiveError

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSqlError;

// The reason a database gave, as one line for a message: PostgreSQL's "ERROR:" and "FATAL:"
// marks, the statement it quotes (LINE n:, QUERY:, CONTEXT: and the caret under it) and the
// driver's own words after the server's are left out; what the server says stays.
namespace ArchiveError {

QString reason(const QSqlError& error);
// The same for an error already made text (QSqlError::text()).
QString oneLine(const QString& text);

} // namespace ArchiveError

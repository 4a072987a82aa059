// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveSchema.h"

#include <QSqlDatabase>
#include <QString>

// Who may do what with an archive on a PostgreSQL server. Its tables belong to one role, the
// owner, which alone changes them (and brings them to a newer version). A member reads and adds
// rows: every import, every growth of a recording kept as a further version and every change of
// what users wrote is a row of its own, so a member needs SELECT and INSERT and nothing more;
// what is stored can then not be changed or taken out by a member, whatever client it uses. A
// reader has SELECT alone.
class ArchiveAccess
{
public:
    // A role name as grant() takes it: letters, digits and _ . - (starting with a letter or _),
    // at most 63 characters; quoted wherever it goes into a statement.
    static bool isRoleName(const QString& role);

    // Grants role exactly a member's (or with readOnly a reader's) rights on the archive of the
    // connection's schema: whatever it had before on the archive's tables is taken back first.
    // Only the owner of the tables can; false with a one-line reason in error (location names
    // the archive).
    static bool grant(QSqlDatabase db, ArchiveSchema::Dialect dialect, const QString& location,
                      const QString& role, bool readOnly, QString* error);
};

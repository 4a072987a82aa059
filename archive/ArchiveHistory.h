// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveChange.h"
#include "ArchiveSchema.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

// What users write about a recording (site, operator, note) and about a meter (name, calibration
// date), kept as a record that only grows: table amendments, one row per change, never updated
// or deleted; the newest row of a field is the field's value (no row, or a null value: none).
//
// amendments: id, recording_id or meter_id (one of them), field, value (null: cleared),
//   changed_utc (ISO 8601 UTC), account, program
//
// Who changed it is the account: on PostgreSQL the server's current_user, which a trigger
// writes into every row added (whatever a client sends, and the server's clock for the time);
// in a SQLite file the user of the system, which is all a file can know.
class ArchiveHistory
{
public:
    enum class Subject
    {
        Recording,
        Meter,
    };

    // The schema step that brought the record.
    static constexpr int Version = 3;

    // An SQL expression for the current value of field for the subject whose row id is the
    // column idColumn of the outer query.
    static QString currentSql(Subject subject, const QString& idColumn, const char* field);

    // Adds a change of field to value (empty: cleared) when it differs from the current value;
    // with onlyIfEmpty, only where the field has no value yet (what a copy brings along).
    // Inside the caller's transaction; false with the server's reason in error.
    static bool amend(QSqlDatabase db, ArchiveSchema::Dialect dialect, Subject subject, qint64 id,
                      const char* field, const QString& value, bool onlyIfEmpty, QString* error);

    // Every change of the subject, oldest first, each with the value it replaced.
    static bool changes(QSqlDatabase db, Subject subject, qint64 id, QVector<ArchiveChange>* out,
                        QString* error);

    // Who the archive names for a change made in a SQLite file: the user of the system.
    static QString systemUser();
};

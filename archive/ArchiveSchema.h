// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The archive's tables, and the numbered steps that bring an archive of any earlier version to
// the current one. Each step runs in a transaction of its own and records itself in the table
// schema_version; on PostgreSQL the whole climb runs under an advisory lock, so that two clients
// never migrate one database at once (SQLite's write lock does the same for a file).
//
// schema_version: one row per step applied
//   version      the step's number
//   readable_by  the lowest version a program must know to use the archive after this step
//                (a later step that only adds may keep it low, and older programs still work)
//   program      who applied it ("Korvane 2.4.2"): named when an older program refuses
//   applied_utc  when, ISO 8601 UTC
//
// Version 1, what the meter gave:
//   meters       id, barcode (unique)
//   recordings   id, uid (the short printable id, unique), meter_id, kind (1 field, 2 audio),
//                start_utc (ISO 8601 UTC; null when the meter's stamp is invalid), address,
//                match_key (start_utc, or "sha256:" and the bytes' hash when there is no stamp),
//                version (1, then 2, 3, ... for differing bytes under one key), header (the
//                7 header bytes as read), data (the recording's bytes as read), byte_count,
//                sha256 (of header and data), end_address (where the read stopped), growing
//                (the newest of its area when read), is_public, identity, database_id,
//                hardware_version, firmware, bootloader, imported_utc, updated_utc, host,
//                os_user, program;
//                unique (meter_id, kind, address, match_key, version) and
//                unique (meter_id, kind, address, match_key, sha256)
// Version 2, what users add:
//   meters       + name, calibrated (yyyy-MM-dd)
//   recordings   + site, operator_name, note; index on start_utc for listings
class ArchiveSchema
{
public:
    static constexpr int CurrentVersion = 2;

    enum class Dialect
    {
        SQLite,
        PostgreSQL,
    };

    // The statements of one step in a dialect (version 1..CurrentVersion).
    static QStringList migration(int version, Dialect dialect);

    // Brings the database to CurrentVersion. False with a message in error when the database is
    // no archive, was written by a newer program that this one cannot read, or a step failed
    // (that step is rolled back; the steps before it stay). location names it in messages.
    static bool migrate(QSqlDatabase db, Dialect dialect, const QString& location, QString* error);

    // The archive's version (0: no archive tables at all, -1: tables that are not an archive's).
    static int version(QSqlDatabase db, int* readableBy, QString* program, QString* error);
};

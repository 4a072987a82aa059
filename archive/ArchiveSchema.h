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
// Opening an archive that is up to date (or newer, and still readable) only reads: no write, no
// write lock, so that a listing never waits for an import. Only who may change the tables
// climbs: on PostgreSQL the owner of the archive's tables (or, for a new archive, a role that
// may create tables in the schema); any other role works at the version it finds when this
// program can (OldestUsable), and is otherwise told to have the owner run the upgrade. The
// archive is the connection's own schema (current_schema()): tables of other schemas are no
// concern of it, and an archive may live in a schema of its own.
//
// schema_version: one row per step applied
//   version      the step's number
//   readable_by  the lowest version a program must know to read and write the archive after
//                this step (readableBy(); a step that only adds keeps it low, and older programs
//                still work); the highest of all rows counts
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
// Version 3, every change kept (ArchiveHistory):
//   amendments   the record of what users wrote, carried over from the columns of version 2,
//                which are read no more
//   recordings   + account (who stored it: on a server the database role, which the server
//                writes; null for recordings stored before)
//   recording_tails  what a recording gained after its import (ArchiveGrowth): a grown
//                recording's row is never rewritten
class ArchiveSchema
{
public:
    static constexpr int CurrentVersion = 3;
    // The oldest archive version this program can read and write as it is: what it uses of the
    // tables was all there at that step.
    static constexpr int OldestUsable = 3;
    // The advisory lock of a climb on PostgreSQL: any fixed number that no other client of the
    // same database uses ("KORVANE" in ASCII).
    static constexpr qint64 MigrationLockKey = 0x4B4F5256414E45;

    enum class Dialect
    {
        SQLite,
        PostgreSQL,
    };

    // This program as the archive names it: "Korvane 2.4.2".
    static QString program();

    // The statements of one step in a dialect (version 1..CurrentVersion).
    static QStringList migration(int version, Dialect dialect);
    // The oldest step a program must know to read and write an archive after step version.
    static int readableBy(int version);

    struct Readiness
    {
        int found = 0;   // the version the archive had when it was opened
        int working = 0; // the version it has now, which the program works at
    };

    // Makes an opened database ready for use, as the class comment says: reads its version, and
    // climbs to CurrentVersion when the archive is older and mayWrite and this connection may
    // change the tables. upgrade: climbing is the point, and an archive that cannot climb is an
    // error even where the program could work at its version. False with a one-line message in
    // error when the database is no archive, was written by a newer program that this one
    // cannot read, needs a climb that this connection cannot make, or a step failed (that step
    // is rolled back; the steps before it stay). location names it in messages.
    static bool prepare(QSqlDatabase db, Dialect dialect, const QString& location, bool mayWrite,
                        bool upgrade, Readiness* out, QString* error);

    // The archive's version (0: no archive tables at all, -1: tables that are not an archive's,
    // or none could be read: then error says why), with the highest readable_by of its steps
    // and the program that applied the newest. Reads only.
    static int version(QSqlDatabase db, int* readableBy, QString* program, QString* error);

private:
    static bool migrate(QSqlDatabase db, Dialect dialect, const QString& location, QString* error);
    // Whether this connection may change the tables: always on SQLite (a folder that cannot be
    // written is the caller's to know); on PostgreSQL the tables' owner, or for a new archive a
    // role that may create tables in the schema.
    static bool mayClimb(QSqlDatabase db, Dialect dialect, int version);
};

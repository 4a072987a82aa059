// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchiveChange.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

// How a recording that was still being written when it was archived grows in the archive
// without a byte of it being rewritten: each later read that gives more adds a row to
// recording_tails with the bytes past the end archived so far, and the recording's row keeps
// the bytes of its import. Its bytes are the row's followed by its tails, oldest first; what
// they give (length, hash, match key, end address, whether it may still grow, when it grew) is
// the newest tail's, else the row's. A recording found closed adds a tail without bytes.
//
// recording_tails: id, recording_id, tail (null: none, the recording was only found closed),
//   byte_count, sha256, match_key, end_address, growing (as for the recording after it),
//   updated_utc, account (on a server its role, which the server writes), program
class ArchiveGrowth
{
public:
    // The table of tails and its own columns; the others are those of recordings that growth
    // changes (RecordingColumns, which builds the rows added).
    static constexpr const char* Table = "recording_tails";
    static constexpr const char* RecordingColumn = "recording_id";
    static constexpr const char* TailColumn = "tail";

    // For a query over recordings aliased r: the join of its newest tail, aliased t, and the
    // expression of a column of recordings as it is now (column one of byte_count, sha256,
    // match_key, end_address, growing, updated_utc).
    static QString joinSql();
    static QString currentSql(const char* column);
    // Whether the recording has tails, as column GrownColumn (1 or 0), with joinSql().
    static constexpr const char* GrownColumn = "grown";
    static QString grownSql();

    // Appends the tails of the recording with row id to bytes (its row's header and data).
    static bool appendTails(QSqlDatabase db, qint64 id, QByteArray* bytes, QString* error);

    // The growths of the recording, oldest first, as entries of its record (field "bytes", the
    // lengths before and after).
    static bool changes(QSqlDatabase db, qint64 id, QVector<ArchiveChange>* out, QString* error);
};

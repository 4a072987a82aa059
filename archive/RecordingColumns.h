// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchivedRecording.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlQuery;
class QSqlRecord;

// The columns of the table recordings as the program reads and writes them, each named once
// (ArchiveSchema creates them): a listing's SELECT, the INSERT of a new recording and the row a
// recording that grew gains in recording_tails are built from this list, and rows are read by
// name. What growth changes (the length, the hash, the key, the end, whether it grows, when it
// grew) is read from the newest tail where there is one (ArchiveGrowth); what users wrote (site,
// operator, note) from the newest entry of its record (ArchiveHistory). Neither is ever written
// into a recording's row.
class RecordingColumns
{
public:
    enum Column
    {
        RowId,
        Uid,
        MeterId,
        Barcode, // of the meter, in the table meters
        Kind,
        Start,
        Address,
        MatchKey,
        Version,
        Header,
        Data,
        ByteCount,
        Sha256,
        EndAddress,
        Growing,
        IsPublic,
        Identity,
        DatabaseId,
        HardwareVersion,
        Firmware,
        Bootloader,
        Imported,
        Updated,
        Host,
        OsUser,
        Program,
        Account,
        Site,
        OperatorName,
        Note,
    };

    // One row as it is stored: the recording, its meter's row, its key and its bytes as read
    // (the 7-byte header, then the recording).
    struct Row
    {
        ArchivedRecording recording;
        qint64 meterId = 0;
        QString matchKey;
        QByteArray bytes;
        QString account; // who stores it (on a server, the server writes its role)
    };

    // The column's name; qualified: with the alias of its table (r for recordings, m for meters),
    // as in the join of listed(). current: the expression of its value as it is now, named as
    // the column ("r.uid", "(CASE ... t.sha256 END) AS sha256", "(SELECT ... amendments ...) AS
    // site").
    static QString name(Column column);
    static QString qualified(Column column);
    static QString current(Column column);
    // What a listing reads ("r.uid, m.barcode, ..."), from recordings r joined with meters m and
    // the newest tail t.
    static QString listed();
    static QString listedFrom();
    // The stored bytes, header and data, the row they belong to and whether it has tails ("r.id,
    // r.header, r.data, ... AS grown", with listedFrom()); the bytes of a row that selected them,
    // its tails after them (false with why when the tails cannot be read).
    static QString bytesSelected();
    static bool bytesOf(QSqlDatabase db, const QSqlQuery& query, QByteArray* bytes, QString* why);
    // The bytes of the import alone, the row's header and data; a query that reads its rows one
    // at a time adds the tails once it is through (ArchiveGrowth::appendTails()).
    static QByteArray importedBytesOf(const QSqlQuery& query);
    static bool hasTails(const QSqlQuery& query);

    // The INSERT of a new row, its values bound.
    static void prepareInsert(QSqlQuery* query, const Row& row);
    // The INSERT of the tail the row rowId gains from a longer read of it, stored as row: the
    // bytes past the first archived ones, and what the longer read changes; its values bound.
    static void prepareGrowth(QSqlQuery* query, const Row& row, qint64 rowId, int archived);
    // The INSERT of a tail without bytes that marks the row rowId closed, all else as it is.
    static void prepareClose(QSqlQuery* query, const QString& account, qint64 rowId);

    // Reads the rows of a query that selected listed(), by name.
    class Reader
    {
    public:
        explicit Reader(const QSqlRecord& record);
        ArchivedRecording read(const QSqlQuery& query) const;

    private:
        QVector<QPair<Column, int>> m_positions;
    };

    // Times as the archive writes them ("yyyy-MM-ddTHH:mm:ssZ"; empty for an invalid time), and
    // read back (an invalid time for null).
    static QString utcText(const QDateTime& time);
    static QDateTime utcTime(const QVariant& value);
    // A text for a column that may be null: an empty text is stored as null.
    static QVariant textOrNull(const QString& text);

private:
    static QString tailColumns();
};

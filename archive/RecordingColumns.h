// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ArchivedRecording.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

class QSqlQuery;
class QSqlRecord;

// The columns of the table recordings as the program reads and writes them, each named once
// (ArchiveSchema creates them): a listing's SELECT, the INSERT of a new recording and the UPDATE
// of one that grew are built from this list, and rows are read by name.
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
    };

    // The column's name; qualified: with the alias of its table (r for recordings, m for meters),
    // as in the join of listed().
    static QString name(Column column);
    static QString qualified(Column column);
    // What a listing reads ("r.uid, m.barcode, ..."), from recordings r joined with meters m.
    static QString listed();
    static QString listedFrom();
    // The stored bytes, header and data ("r.header, r.data"), and the bytes of a row that selected
    // them.
    static QString bytesSelected();
    static QByteArray bytesOf(const QSqlQuery& query);

    // The INSERT of a new row, its values bound.
    static void prepareInsert(QSqlQuery* query, const Row& row);
    // The UPDATE of the row rowId with what a longer read of it changes (its bytes, their hash,
    // key and end, whether it grows, when it was updated), its values bound.
    static void prepareGrowth(QSqlQuery* query, const Row& row, qint64 rowId);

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
};

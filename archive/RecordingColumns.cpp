// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingColumns.h"

#include "ArchiveGrowth.h"
#include "ArchiveHistory.h"
#include "ArchiveSchema.h"
#include "DataEntry.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

using Column = RecordingColumns::Column;

// Bit flags, combined in ColumnInfo::uses and tested with &, so each value must stay a power of
// two of its own. A column with 0, such as RowId, is in none of the generated lists but can still
// be named in a statement.
enum Use
{
    Listed = 1,   // read into an ArchivedRecording by a listing
    Inserted = 2, // written by the INSERT of a new recording
    Grown = 4,    // written again, into a tail, when a recording grew
};

// Where a column's value as it is now comes from.
enum Source
{
    Stored,  // the row of recordings (or meters), as its import wrote it
    Tail,    // the newest tail, else the row (ArchiveGrowth)
    Amended, // the newest entry of the recording's record (ArchiveHistory); field names it
};

// One row of the table that drives the generated SQL. Names and bound values are both produced by
// walking Columns from top to bottom, so the order of its rows is free, but it is the order of the
// statements' parameters.
struct ColumnInfo
{
    Column column;
    const char* name;
    bool inMeters; // of the table meters, else of recordings
    int uses;
    // Matters only for reading, in current(): an INSERT of a new recording fills match_key or
    // byte_count in the row itself although their source is Tail.
    Source source;
    // May differ from the column's name: operator_name is "operator" in the record.
    const char* field; // of an Amended column, in the record
};

// Every column the program reads or writes.
const ColumnInfo Columns[] = {
    {RecordingColumns::RowId, "id", false, 0, Stored, nullptr},
    {RecordingColumns::Uid, "uid", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::MeterId, "meter_id", false, Inserted, Stored, nullptr},
    {RecordingColumns::Barcode, "barcode", true, Listed, Stored, nullptr},
    {RecordingColumns::Kind, "kind", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Start, "start_utc", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Address, "address", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::MatchKey, "match_key", false, Inserted | Grown, Tail, nullptr},
    {RecordingColumns::Version, "version", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Header, "header", false, Inserted, Stored, nullptr},
    {RecordingColumns::Data, "data", false, Inserted, Stored, nullptr},
    {RecordingColumns::ByteCount, "byte_count", false, Listed | Inserted | Grown, Tail, nullptr},
    {RecordingColumns::Sha256, "sha256", false, Listed | Inserted | Grown, Tail, nullptr},
    {RecordingColumns::EndAddress, "end_address", false, Listed | Inserted | Grown, Tail, nullptr},
    {RecordingColumns::Growing, "growing", false, Listed | Inserted | Grown, Tail, nullptr},
    {RecordingColumns::IsPublic, "is_public", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Identity, "identity", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::DatabaseId, "database_id", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::HardwareVersion, "hardware_version", false, Listed | Inserted, Stored,
     nullptr},
    {RecordingColumns::Firmware, "firmware", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Bootloader, "bootloader", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Imported, "imported_utc", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Updated, "updated_utc", false, Listed | Inserted | Grown, Tail, nullptr},
    {RecordingColumns::Host, "host", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::OsUser, "os_user", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Program, "program", false, Listed | Inserted, Stored, nullptr},
    {RecordingColumns::Account, "account", false, Inserted, Stored, nullptr},
    {RecordingColumns::Site, "site", false, Listed, Amended, "site"},
    {RecordingColumns::OperatorName, "operator_name", false, Listed, Amended, "operator"},
    {RecordingColumns::Note, "note", false, Listed, Amended, "note"},
};

// A linear search over a short table. Each Column passed here must have a row in Columns: running
// off the end reaches Q_UNREACHABLE(), which the compiler may take as impossible.
const ColumnInfo& infoOf(Column column)
{
    for (const ColumnInfo& info : Columns) {
        if (info.column == column)
            return info;
    }
    Q_UNREACHABLE();
    return Columns[0];
}

// The column names that have a bit of use set, in the order of Columns. For Grown these are
// match_key, byte_count, sha256, end_address, growing and updated_utc.
QStringList namesFor(int use)
{
    QStringList names;
    for (const ColumnInfo& info : Columns) {
        if (info.uses & use)
            names << QString::fromLatin1(info.name);
    }
    return names;
}

// A text for a column that must not be null: Qt binds a null QString as NULL.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Where bytes are split between the columns header and data. Bytes shorter than a header go into
// header whole and leave data empty. With a 7-byte header, 100 bytes split into 7 and 93.
int headerSizeOf(const QByteArray& bytes)
{
    return qMin(bytes.size(), int(DataEntry::HeaderSize));
}

// What a row stores in the column.
QVariant valueOf(Column column, const RecordingColumns::Row& row)
{
    const ArchivedRecording& r = row.recording;
    switch (column) {
    // Neither is written with a recording: the row id is left out of the INSERT, and the barcode
    // belongs to the table meters, which the row refers to by meter_id.
    case RecordingColumns::RowId:
    case RecordingColumns::Barcode:
        break;
    case RecordingColumns::Uid:
        return r.id;
    case RecordingColumns::MeterId:
        return row.meterId;
    case RecordingColumns::Kind:
        return int(r.kind);
    case RecordingColumns::Start:
        // A null variant of type String is bound as NULL, so a recording without a valid stamp has
        // no start at all rather than an empty text.
        return r.start.isValid() ? QVariant(RecordingColumns::utcText(r.start))
                                 : QVariant(QVariant::String);
    case RecordingColumns::Address:
        // Widened because a quint32 above 2147483647 does not fit a signed int: 4294967295 stays
        // positive here, and readInto() narrows it back to the same value.
        return qint64(r.address);
    case RecordingColumns::MatchKey:
        return row.matchKey;
    case RecordingColumns::Version:
        return r.version;
    case RecordingColumns::Header:
        return row.bytes.left(headerSizeOf(row.bytes));
    case RecordingColumns::Data:
        return row.bytes.mid(headerSizeOf(row.bytes));
    case RecordingColumns::ByteCount:
        // Counts header and data together. For a tail, too, it is the size of the whole recording,
        // since row.bytes then holds all of it and not just the new part.
        return qint64(row.bytes.size());
    case RecordingColumns::Sha256:
        return r.sha256;
    case RecordingColumns::EndAddress:
        return qint64(r.endAddress);
    case RecordingColumns::Growing:
        return r.growing ? 1 : 0;
    case RecordingColumns::IsPublic:
        return r.isPublic ? 1 : 0;
    case RecordingColumns::Identity:
        return notNull(r.identity);
    case RecordingColumns::DatabaseId:
        return qint64(r.databaseId);
    case RecordingColumns::HardwareVersion:
        return r.hardwareVersion;
    case RecordingColumns::Firmware:
        return notNull(r.firmware);
    case RecordingColumns::Bootloader:
        return notNull(r.bootloader);
    case RecordingColumns::Imported:
        return RecordingColumns::utcText(r.imported);
    case RecordingColumns::Updated:
        return r.updated.isValid() ? QVariant(RecordingColumns::utcText(r.updated))
                                   : QVariant(QVariant::String);
    case RecordingColumns::Host:
        return notNull(r.host);
    case RecordingColumns::OsUser:
        return notNull(r.user);
    case RecordingColumns::Program:
        return notNull(r.program);
    case RecordingColumns::Account:
        return notNull(row.account);
    case RecordingColumns::Site:
    case RecordingColumns::OperatorName:
    case RecordingColumns::Note:
        break; // kept in the record (ArchiveHistory)
    }
    return QVariant();
}

// What a listing takes from the column.
void readInto(Column column, const QVariant& value, ArchivedRecording* r)
{
    switch (column) {
    case RecordingColumns::Uid:
        r->id = value.toString();
        break;
    case RecordingColumns::Barcode:
        r->barcode = quint32(value.toLongLong());
        break;
    case RecordingColumns::Kind: {
        const int kind = value.toInt();
        // Only the two known kinds are taken over. Another number in the database becomes
        // Undefined instead of an enum value that the rest of the program does not know.
        r->kind = kind == DataEntry::Field   ? DataEntry::Field
                  : kind == DataEntry::Audio ? DataEntry::Audio
                                             : DataEntry::Undefined;
        break;
    }
    case RecordingColumns::Start:
        // NULL comes back as an invalid time, the counterpart of what valueOf() stores for an
        // invalid start.
        r->start = RecordingColumns::utcTime(value);
        break;
    case RecordingColumns::Address:
        r->address = quint32(value.toLongLong());
        break;
    case RecordingColumns::Version:
        r->version = value.toInt();
        break;
    case RecordingColumns::ByteCount:
        r->bytes = value.toLongLong();
        break;
    case RecordingColumns::Sha256:
        r->sha256 = value.toString();
        break;
    case RecordingColumns::EndAddress:
        r->endAddress = quint32(value.toLongLong());
        break;
    case RecordingColumns::Growing:
        r->growing = value.toInt() != 0;
        break;
    case RecordingColumns::IsPublic:
        r->isPublic = value.toInt() != 0;
        break;
    case RecordingColumns::Identity:
        r->identity = value.toString();
        break;
    case RecordingColumns::DatabaseId:
        r->databaseId = quint32(value.toLongLong());
        break;
    case RecordingColumns::HardwareVersion:
        r->hardwareVersion = value.toInt();
        break;
    case RecordingColumns::Firmware:
        r->firmware = value.toString();
        break;
    case RecordingColumns::Bootloader:
        r->bootloader = value.toString();
        break;
    case RecordingColumns::Imported:
        r->imported = RecordingColumns::utcTime(value);
        break;
    case RecordingColumns::Updated:
        r->updated = RecordingColumns::utcTime(value);
        break;
    case RecordingColumns::Host:
        r->host = value.toString();
        break;
    case RecordingColumns::OsUser:
        r->user = value.toString();
        break;
    case RecordingColumns::Program:
        r->program = value.toString();
        break;
    case RecordingColumns::Site:
        r->site = value.toString();
        break;
    case RecordingColumns::OperatorName:
        r->operatorName = value.toString();
        break;
    case RecordingColumns::Note:
        r->note = value.toString();
        break;
    // Columns without the use Listed, which Reader does not pass on. They are spelled out instead
    // of covered by a default, so that a compiler that checks switches can point at a newly added
    // column.
    case RecordingColumns::RowId:
    case RecordingColumns::MeterId:
    case RecordingColumns::Account:
    case RecordingColumns::MatchKey:
    case RecordingColumns::Header:
    case RecordingColumns::Data:
        break;
    }
}

} // namespace

QString RecordingColumns::name(Column column)
{
    return QString::fromLatin1(infoOf(column).name);
}

// The column with its table's alias, "m.barcode" or "r.uid". It works only in a statement that
// names the tables r and m, as listedFrom() does; prepareClose() declares r itself.
QString RecordingColumns::qualified(Column column)
{
    const ColumnInfo& info = infoOf(column);
    return QString::fromLatin1(info.inMeters ? "m." : "r.") + QString::fromLatin1(info.name);
}

// The SQL expression for a column's present value. Tail and Amended columns are computed, so they
// get AS with the plain column name: Reader looks for results under that name. A Stored column is
// simply the qualified one.
QString RecordingColumns::current(Column column)
{
    const ColumnInfo& info = infoOf(column);
    switch (info.source) {
    case Stored:
        break;
    case Tail:
        return ArchiveGrowth::currentSql(info.name) + QStringLiteral(" AS ") + name(column);
    case Amended:
        // The record is looked up by the recording's row id, so the expression depends on r in the
        // surrounding statement.
        return ArchiveHistory::currentSql(ArchiveHistory::Subject::Recording, qualified(RowId),
                                          info.field) +
               QStringLiteral(" AS ") + name(column);
    }
    return qualified(column);
}

// The select list of a listing. Its expressions refer to the aliases and the tail join of
// listedFrom(), so the two belong in the same statement.
QString RecordingColumns::listed()
{
    QStringList columns;
    for (const ColumnInfo& info : Columns) {
        if (info.uses & Listed)
            columns << current(info.column);
    }
    return columns.join(QStringLiteral(", "));
}

// An inner join on m.id = r.meter_id: a recording whose meter row were absent would not be listed.
// The blank after %1 separates the condition from the join of the tails.
QString RecordingColumns::listedFrom()
{
    return QStringLiteral("recordings r JOIN meters m ON m.id = %1 ").arg(qualified(MeterId)) +
           ArchiveGrowth::joinSql();
}

// What a query must select for bytesOf(), which reads the values by column name: the row id to
// find the tails, the two parts of the imported bytes, and the mark that tells whether tails
// exist.
QString RecordingColumns::bytesSelected()
{
    return QStringList{qualified(RowId), qualified(Header), qualified(Data),
                       ArchiveGrowth::grownSql()}
        .join(QStringLiteral(", "));
}

bool RecordingColumns::bytesOf(QSqlDatabase db, const QSqlQuery& query, QByteArray* bytes,
                               QString* why)
{
    *bytes = importedBytesOf(query);
    // The || skips the query for tails when the recording never grew, and the result is then true.
    // Otherwise the tails are appended to the imported bytes already in *bytes, and that call
    // decides success and fills why.
    return !hasTails(query) ||
           ArchiveGrowth::appendTails(db, query.value(name(RowId)).toLongLong(), bytes, why);
}

bool RecordingColumns::hasTails(const QSqlQuery& query)
{
    // A NULL mark converts to 0 and so counts as no tails.
    return query.value(QLatin1String(ArchiveGrowth::GrownColumn)).toInt() != 0;
}

// Undoes the split made by valueOf(): header first, then data, as in 7 + 93 = 100 bytes. Tails are
// not included.
QByteArray RecordingColumns::importedBytesOf(const QSqlQuery& query)
{
    return query.value(name(Header)).toByteArray() + query.value(name(Data)).toByteArray();
}

// Prepares the statement and binds its values; executing it is left to the caller. The marks are
// positional, so nothing but the shared order of Columns ties a value to its name.
void RecordingColumns::prepareInsert(QSqlQuery* query, const Row& row)
{
    const QStringList names = namesFor(Inserted);
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    query->prepare(QStringLiteral("INSERT INTO recordings (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    // Must use the same filter and order as namesFor(Inserted) above, or values would land in the
    // wrong columns.
    for (const ColumnInfo& info : Columns) {
        if (info.uses & Inserted)
            query->addBindValue(valueOf(info.column, row));
    }
}

// The columns of a tail: the recording's row, the bytes, what growth changes, and who by which
// program.
QString RecordingColumns::tailColumns()
{
    // The order here is a contract with prepareGrowth() and prepareClose(), which supply their
    // values by position: recording, bytes, the Grown columns, program, account. That is 2 + 6 + 2
    // = 10 columns.
    return (QStringList{QString::fromLatin1(ArchiveGrowth::RecordingColumn),
                        QString::fromLatin1(ArchiveGrowth::TailColumn)} +
            namesFor(Grown) + QStringList{name(Program), name(Account)})
        .join(QStringLiteral(", "));
}

// Adds a tail instead of changing the recording's row. archived is the number of bytes stored so
// far, and row.bytes must hold the whole recording from its header on: with 100 archived and 160
// read, the tail stores the last 60, while byte_count and sha256 describe all 160.
void RecordingColumns::prepareGrowth(QSqlQuery* query, const Row& row, qint64 rowId, int archived)
{
    // The 4 stands for the row id, the bytes, the program and the account, bound by hand below
    // around the Grown columns. A further fixed column in tailColumns() needs this number raised
    // as well.
    const int count = 4 + namesFor(Grown).size();
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    query->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(QLatin1String(ArchiveGrowth::Table), tailColumns(),
                            marks.join(QStringLiteral(", "))));
    query->addBindValue(rowId);
    query->addBindValue(row.bytes.mid(archived));
    for (const ColumnInfo& info : Columns) {
        if (info.uses & Grown)
            query->addBindValue(valueOf(info.column, row));
    }
    // The program that writes the tail, not row.recording.program, which the INSERT of a new
    // recording uses.
    query->addBindValue(ArchiveSchema::program());
    query->addBindValue(notNull(row.account));
}

// Marks a recording as no longer growing without rewriting stored rows: it adds a tail that has no
// bytes, repeats the current Grown values and sets growing to 0. As the newest tail it then
// supplies those values. With INSERT ... SELECT the database copies them itself, and a row id that
// does not exist inserts nothing.
void RecordingColumns::prepareClose(QSqlQuery* query, const QString& account, qint64 rowId)
{
    // The values follow tailColumns(); NULL takes the place of the bytes, since nothing is added
    // to the recording.
    QStringList values{qualified(RowId), QStringLiteral("NULL")};
    for (const ColumnInfo& info : Columns) {
        // Growing alone gets a fixed value. The others are carried over because the newest tail is
        // where they are read from next.
        if (info.uses & Grown)
            values << (info.column == Growing ? QStringLiteral("0")
                                              : ArchiveGrowth::currentSql(info.name));
    }
    values << QStringLiteral("?") << QStringLiteral("?");
    query->prepare(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM recordings r %4 WHERE %5 = ?")
                       .arg(QLatin1String(ArchiveGrowth::Table), tailColumns(),
                            values.join(QStringLiteral(", ")), ArchiveGrowth::joinSql(),
                            qualified(RowId)));
    // Bound in the order the marks appear in the finished text: program and account in the SELECT
    // list, then the row id in the WHERE clause.
    query->addBindValue(ArchiveSchema::program());
    query->addBindValue(notNull(account));
    query->addBindValue(rowId);
}

// Finds each listed column's position once, so that read() need not search by name for every row.
// A column the query did not select is left out, and its field keeps the default of
// ArchivedRecording.
RecordingColumns::Reader::Reader(const QSqlRecord& record)
{
    for (const ColumnInfo& info : Columns) {
        const int position = record.indexOf(QString::fromLatin1(info.name));
        if ((info.uses & Listed) && position >= 0)
            m_positions.append({info.column, position});
    }
}

// The query must have the same column layout as the record given to the constructor, since values
// are fetched by position alone.
ArchivedRecording RecordingColumns::Reader::read(const QSqlQuery& query) const
{
    ArchivedRecording recording;
    for (const auto& position : m_positions)
        readInto(position.first, query.value(position.second), &recording);
    return recording;
}

// The form in which times are stored: converted to UTC, whole seconds, with a closing Z. 12:30:00
// at +02:00 becomes "2024-05-06T10:30:00Z". All such texts with four-digit years sort by time when
// compared as text. An invalid time gives a null string.
QString RecordingColumns::utcText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// Those written by the archive are read digit by digit (a listing reads three per recording,
// and QDateTime::fromString() is slow), anything else through Qt.
QDateTime RecordingColumns::utcTime(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    const QString text = value.toString();
    const auto number = [&text](int at, int digits) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) {
            const int digit = text.at(i).unicode() - '0';
            if (digit < 0 || digit > 9)
                return -1;
            n = n * 10 + digit;
        }
        return n;
    };
    // The length is tested first, which keeps each at() within the text. The 20 characters are
    // those of "2024-05-06T07:08:09Z", with separators at 4, 7, 10, 13, 16 and 19 and the numbers
    // starting at 0, 5, 8, 11, 14 and 17.
    if (text.size() == 20 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') &&
        text.at(16) == QLatin1Char(':') && text.at(19) == QLatin1Char('Z')) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        // The right shape alone is not enough: a month of 13 fails isValid() and falls through to
        // Qt's parser.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    // Takes other ISO forms, such as one with an offset, and converts them to UTC. A text without
    // a zone is read as local time first. What Qt cannot parse gives an invalid time, not an
    // error.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

// Null and empty texts both become NULL here, whereas notNull() keeps an empty text as a value.
// Use this one where a column should tell "none" by NULL.
QVariant RecordingColumns::textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

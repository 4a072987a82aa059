// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingColumns.h"

#include "DataEntry.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace {

using Column = RecordingColumns::Column;

enum Use
{
    Listed = 1,   // read into an ArchivedRecording by a listing
    Inserted = 2, // written by the INSERT of a new recording
    Grown = 4,    // written again when a recording grew
};

struct ColumnInfo
{
    Column column;
    const char* name;
    bool inMeters; // of the table meters, else of recordings
    int uses;
};

// Every column the program reads or writes.
const ColumnInfo Columns[] = {
    {RecordingColumns::RowId, "id", false, 0},
    {RecordingColumns::Uid, "uid", false, Listed | Inserted},
    {RecordingColumns::MeterId, "meter_id", false, Inserted},
    {RecordingColumns::Barcode, "barcode", true, Listed},
    {RecordingColumns::Kind, "kind", false, Listed | Inserted},
    {RecordingColumns::Start, "start_utc", false, Listed | Inserted},
    {RecordingColumns::Address, "address", false, Listed | Inserted},
    {RecordingColumns::MatchKey, "match_key", false, Inserted | Grown},
    {RecordingColumns::Version, "version", false, Listed | Inserted},
    {RecordingColumns::Header, "header", false, Inserted | Grown},
    {RecordingColumns::Data, "data", false, Inserted | Grown},
    {RecordingColumns::ByteCount, "byte_count", false, Listed | Inserted | Grown},
    {RecordingColumns::Sha256, "sha256", false, Listed | Inserted | Grown},
    {RecordingColumns::EndAddress, "end_address", false, Listed | Inserted | Grown},
    {RecordingColumns::Growing, "growing", false, Listed | Inserted | Grown},
    {RecordingColumns::IsPublic, "is_public", false, Listed | Inserted},
    {RecordingColumns::Identity, "identity", false, Listed | Inserted},
    {RecordingColumns::DatabaseId, "database_id", false, Listed | Inserted},
    {RecordingColumns::HardwareVersion, "hardware_version", false, Listed | Inserted},
    {RecordingColumns::Firmware, "firmware", false, Listed | Inserted},
    {RecordingColumns::Bootloader, "bootloader", false, Listed | Inserted},
    {RecordingColumns::Imported, "imported_utc", false, Listed | Inserted},
    {RecordingColumns::Updated, "updated_utc", false, Listed | Inserted | Grown},
    {RecordingColumns::Host, "host", false, Listed | Inserted},
    {RecordingColumns::OsUser, "os_user", false, Listed | Inserted},
    {RecordingColumns::Program, "program", false, Listed | Inserted},
    {RecordingColumns::Site, "site", false, Listed | Inserted},
    {RecordingColumns::OperatorName, "operator_name", false, Listed | Inserted},
    {RecordingColumns::Note, "note", false, Listed | Inserted},
};

const ColumnInfo& infoOf(Column column)
{
    for (const ColumnInfo& info : Columns) {
        if (info.column == column)
            return info;
    }
    Q_UNREACHABLE();
    return Columns[0];
}

QStringList namesFor(int use, bool qualified)
{
    QStringList names;
    for (const ColumnInfo& info : Columns) {
        if (info.uses & use)
            names << (qualified ? RecordingColumns::qualified(info.column)
                                : QString::fromLatin1(info.name));
    }
    return names;
}

// A text for a column that must not be null: Qt binds a null QString as NULL.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

int headerSizeOf(const QByteArray& bytes)
{
    return qMin(bytes.size(), int(DataEntry::HeaderSize));
}

// What a row stores in the column.
QVariant valueOf(Column column, const RecordingColumns::Row& row)
{
    const ArchivedRecording& r = row.recording;
    switch (column) {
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
        return r.start.isValid() ? QVariant(RecordingColumns::utcText(r.start))
                                 : QVariant(QVariant::String);
    case RecordingColumns::Address:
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
    case RecordingColumns::Site:
        return RecordingColumns::textOrNull(r.site);
    case RecordingColumns::OperatorName:
        return RecordingColumns::textOrNull(r.operatorName);
    case RecordingColumns::Note:
        return RecordingColumns::textOrNull(r.note);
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
        r->kind = kind == DataEntry::Field   ? DataEntry::Field
                  : kind == DataEntry::Audio ? DataEntry::Audio
                                             : DataEntry::Undefined;
        break;
    }
    case RecordingColumns::Start:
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
    case RecordingColumns::RowId:
    case RecordingColumns::MeterId:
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

QString RecordingColumns::qualified(Column column)
{
    const ColumnInfo& info = infoOf(column);
    return QString::fromLatin1(info.inMeters ? "m." : "r.") + QString::fromLatin1(info.name);
}

QString RecordingColumns::listed()
{
    return namesFor(Listed, true).join(QStringLiteral(", "));
}

QString RecordingColumns::listedFrom()
{
    return QStringLiteral("recordings r JOIN meters m ON m.id = %1").arg(qualified(MeterId));
}

QString RecordingColumns::bytesSelected()
{
    return qualified(Header) + QStringLiteral(", ") + qualified(Data);
}

QByteArray RecordingColumns::bytesOf(const QSqlQuery& query)
{
    return query.value(name(Header)).toByteArray() + query.value(name(Data)).toByteArray();
}

void RecordingColumns::prepareInsert(QSqlQuery* query, const Row& row)
{
    const QStringList names = namesFor(Inserted, false);
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    query->prepare(QStringLiteral("INSERT INTO recordings (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const ColumnInfo& info : Columns) {
        if (info.uses & Inserted)
            query->addBindValue(valueOf(info.column, row));
    }
}

void RecordingColumns::prepareGrowth(QSqlQuery* query, const Row& row, qint64 rowId)
{
    QStringList sets;
    for (const QString& column : namesFor(Grown, false))
        sets << column + QStringLiteral(" = ?");
    query->prepare(QStringLiteral("UPDATE recordings SET %1 WHERE %2 = ?")
                       .arg(sets.join(QStringLiteral(", ")), name(RowId)));
    for (const ColumnInfo& info : Columns) {
        if (info.uses & Grown)
            query->addBindValue(valueOf(info.column, row));
    }
    query->addBindValue(rowId);
}

RecordingColumns::Reader::Reader(const QSqlRecord& record)
{
    for (const ColumnInfo& info : Columns) {
        const int position = record.indexOf(QString::fromLatin1(info.name));
        if ((info.uses & Listed) && position >= 0)
            m_positions.append({info.column, position});
    }
}

ArchivedRecording RecordingColumns::Reader::read(const QSqlQuery& query) const
{
    ArchivedRecording recording;
    for (const auto& position : m_positions)
        readInto(position.first, query.value(position.second), &recording);
    return recording;
}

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
    if (text.size() == 20 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-') &&
        text.at(10) == QLatin1Char('T') && text.at(13) == QLatin1Char(':') &&
        text.at(16) == QLatin1Char(':') && text.at(19) == QLatin1Char('Z')) {
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QVariant RecordingColumns::textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

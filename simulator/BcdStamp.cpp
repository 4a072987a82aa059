// SPDX-License-Identifier: GPL-3.0-or-later
#include "BcdStamp.h"

#include "MeterLayout.h"

namespace {

// Converts times to the meter's BCD stamps and back, a byte per field with a decimal digit in each
// half, so that 59 becomes 0x59. Validation and decoding share decodeFields, so a stamp that
// passes isValid also decodes. Failure shows as an empty array or an invalid QDateTime.
uchar toBcd(int value)
{
    return uchar(((value / 10) << 4) | (value % 10));
}

// The number a BCD byte holds, or -1 if one of its digits is not decimal.
int fromBcd(uchar value)
{
    const int tens = value >> 4;
    const int units = value & 0x0F;
    if (tens > 9 || units > 9)
        return -1;
    return tens * 10 + units;
}

struct Fields
{
    int year, month, day, hour, minute, second;
};

bool decodeFields(const uchar* stamp, Fields* out)
{
    out->year = fromBcd(stamp[0]);
    out->month = fromBcd(stamp[1] & 0x1F);
    out->day = fromBcd(stamp[2] & 0x3F);
    if (stamp[3] & 0x40) {
        // 12-hour mode: 1..12, plus 12 when the half-day flag (bit 5) is clear.
        const int hour12 = fromBcd(stamp[3] & 0x1F);
        if (hour12 < 1 || hour12 > 12)
            return false;
        // The remainder turns 12 into 0 first: 12 with the flag set is midnight, 12 with it clear
        // is 0 + 12 = noon.
        out->hour = (hour12 % 12) + ((stamp[3] & 0x20) ? 0 : 12);
    } else {
        out->hour = fromBcd(stamp[3] & 0x3F);
    }
    out->minute = fromBcd(stamp[4] & 0x7F);
    out->second = fromBcd(stamp[5] & 0x7F);
    // A bad BCD digit arrives here as -1 and fails the lower bounds.
    if (out->year < 0 || out->month < 1 || out->day < 1 || out->hour < 0 || out->hour > 23 ||
        out->minute < 0 || out->minute > 59 || out->second < 0 || out->second > 59)
        return false;
    // Catches days the month lacks, such as 30 February, with leap years taken into account.
    return QDate::isValid(2000 + out->year, out->month, out->day);
}

} // namespace

QByteArray BcdStamp::encode(const QDateTime& time)
{
    if (!time.isValid())
        return QByteArray();
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    // Checked after the conversion to UTC, which can move a time near New Year into another year.
    if (date.year() < 2000 || date.year() > 2099)
        return QByteArray();
    QByteArray stamp(int(MeterLayout::StampSize), '\0');
    stamp[0] = char(toBcd(date.year() % 100));
    stamp[1] = char(toBcd(date.month()));
    stamp[2] = char(toBcd(date.day()));
    stamp[3] = char(toBcd(clock.hour()));
    stamp[4] = char(toBcd(clock.minute()));
    stamp[5] = char(toBcd(clock.second()) | 0x80);
    return stamp;
}

bool BcdStamp::isValid(const uchar* stamp)
{
    Fields fields;
    return decodeFields(stamp, &fields);
}

QDateTime BcdStamp::decode(const uchar* stamp)
{
    Fields f;
    if (!decodeFields(stamp, &f))
        return QDateTime();
    return QDateTime(QDate(2000 + f.year, f.month, f.day), QTime(f.hour, f.minute, f.second),
                     Qt::UTC);
}

QDateTime BcdStamp::decode(const QByteArray& stamp)
{
    // Guards the raw read below; bytes after the stamp are ignored.
    if (stamp.size() < int(MeterLayout::StampSize))
        return QDateTime();
    return decode(reinterpret_cast<const uchar*>(stamp.constData()));
}

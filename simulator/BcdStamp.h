// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>

// The meter's 6-byte time stamp: year (00..99), month, day, hour, minute, second, each a two-digit
// BCD number. The meter writes 24-hour time in UTC with bit 7 of the seconds byte set; when it
// reads a stamp it ignores the flag bits (month bits 5..7, day bits 6..7, minute and second bit 7)
// and understands 12-hour mode (hour bit 6, bit 5 the half-day flag: clear means afternoon).
class BcdStamp
{
public:
    // The stamp of a time (converted to UTC, milliseconds dropped), or an empty array for a time
    // that cannot be stamped (invalid, or a year outside 2000..2099).
    static QByteArray encode(const QDateTime& time);

    // True if the six bytes form a real date and time.
    static bool isValid(const uchar* stamp);

    // The UTC time of a stamp, its year placed in 2000..2099; an invalid QDateTime when the stamp
    // is not valid.
    static QDateTime decode(const uchar* stamp);
    static QDateTime decode(const QByteArray& stamp);
};

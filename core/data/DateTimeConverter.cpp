// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateTimeConverter.h"

#include <cstring>

uchar DateTimeConverter::decodeComponent(uchar value, uchar minimum)
{
    const uchar decoded = uchar((value >> 4) * 10 + (value & 0x0F));
    return decoded < minimum ? minimum : decoded;
}

uchar DateTimeConverter::encodeComponent(int value)
{
    const int v = value % 100;
    return uchar((v / 10) * 16 + v % 10);
}

QDateTime DateTimeConverter::fromDevice(const DeviceDateTime* time)
{
    // A nibble above 9 is no decimal digit: such a stamp is corrupt as a whole, whatever number
    // its nibbles add up to (0x1A is no day 20, 0xDE no year 144 of the century).
    const auto isBcd = [](uchar value) { return (value >> 4) <= 9 && (value & 0x0F) <= 9; };
    const uchar hourBits = (time->hour & 0x40) ? (time->hour & 0x1F) : (time->hour & 0x3F);
    if (!isBcd(time->year) || !isBcd(time->month & 0x1F) || !isBcd(time->day & 0x3F) ||
        !isBcd(hourBits) || !isBcd(time->minute & 0x7F) || !isBcd(time->second & 0x7F))
        return QDateTime();

    const int day = decodeComponent(time->day & 0x3F, 1);
    const int month = decodeComponent(time->month & 0x1F, 1);
    const int year = (QDate::currentDate().year() / 100) * 100 + decodeComponent(time->year, 0);

    int hour;
    if (time->hour & 0x40) {
        hour = decodeComponent(time->hour & 0x1F, 0);
        if ((time->hour & 0x20) == 0)
            hour += 12;
    } else {
        hour = decodeComponent(time->hour & 0x3F, 0);
    }
    const int minute = decodeComponent(time->minute & 0x7F, 0);
    const int second = decodeComponent(time->second & 0x7F, 0);

    // QDateTime would take an impossible time of a valid date as midnight; such a stamp is
    // invalid as a whole.
    const QTime clock(hour, minute, second, 0);
    if (!clock.isValid())
        return QDateTime();
    return QDateTime(QDate(year, month, day), clock, Qt::UTC);
}

DeviceDateTime DateTimeConverter::fromQDateTime(const QDateTime* time)
{
    const QDateTime u = time->toUTC();
    const QDate date = u.date();
    const QTime clock = u.time();
    DeviceDateTime stamp;
    stamp.year = encodeComponent(date.year());
    stamp.month = encodeComponent(date.month());
    stamp.day = encodeComponent(date.day());
    stamp.hour = encodeComponent(clock.hour());
    stamp.minute = encodeComponent(clock.minute());
    stamp.second = uchar(encodeComponent(clock.second()) | 0x80);
    return stamp;
}

bool DateTimeConverter::equal(const DeviceDateTime* a, const DeviceDateTime* b)
{
    return std::memcmp(a, b, sizeof(DeviceDateTime)) == 0;
}

DeviceDateTime DateTimeConverter::fromBytes(const uint8_t* data)
{
    DeviceDateTime stamp;
    std::memcpy(&stamp, data, sizeof stamp);
    return stamp;
}

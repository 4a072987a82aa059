// SPDX-License-Identifier: GPL-3.0-or-later
#include "TimestampFormat.h"

#include "LocalTime.h"

#include <QString>

#include <cstring>

namespace {

// Writes times as fixed-width text from two independent caches: write() keeps the date of the last
// Julian day, while writeLocal() keeps the whole text of the last second and rebuilds its date
// only on a new day. Years beyond four digits, instants outside the C library range and failed
// conversions fall back to QDateTime. readZone() drops only the local cache, because write()
// converts no zones. This helper needs a value from 0 to 99.
void twoDigits(int value, char* out)
{
    out[0] = char('0' + value / 10);
    out[1] = char('0' + value % 10);
}

} // namespace

int TimestampFormat::write(const QDateTime& time, char* out)
{
    if (!time.isValid())
        return 0;
    const QDate date = time.date();
    const qint64 day = date.toJulianDay();
    // The day number comes from the time's own wall-clock date, so times in different zones can
    // share the cached text.
    if (!m_hasDate || day != m_julianDay) {
        int year, month, dayOfMonth;
        date.getDate(&year, &month, &dayOfMonth);
        if (year < 0 || year > 9999) {
            // Signs and wider years: rare enough to leave to QDateTime, and not cached.
            const QByteArray text = time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toLatin1();
            const int length = qMin(text.size(), MaxLength);
            std::memcpy(out, text.constData(), size_t(length));
            m_hasDate = false;
            return length;
        }
        twoDigits(year / 100, m_date);
        twoDigits(year % 100, m_date + 2);
        m_date[4] = '/';
        twoDigits(month, m_date + 5);
        m_date[7] = '/';
        twoDigits(dayOfMonth, m_date + 8);
        m_date[10] = ' ';
        m_julianDay = day;
        m_hasDate = true;
    }
    std::memcpy(out, m_date, sizeof m_date);
    // Milliseconds are cut off, not rounded. 14:25:06 is second 51906: 51906 / 3600 = 14, 865 % 60
    // = 25 and 51906 % 60 = 6.
    const int seconds = time.time().msecsSinceStartOfDay() / 1000;
    twoDigits(seconds / 3600, out + 11);
    out[13] = ':';
    twoDigits(seconds / 60 % 60, out + 14);
    out[16] = ':';
    twoDigits(seconds % 60, out + 17);
    return Length;
}

int TimestampFormat::writeLocal(qint64 msecsSinceEpoch, char* out)
{
    // QDateTime asks the C library for local times from 1970 to the end of 2037 only (and fakes
    // them outside); those outside are left to it.
    constexpr qint64 LastLocalSecond = 2145916799; // 2037-12-31 23:59:59 UTC
    // This division rounds towards zero, which would be wrong before 1970, but negative instants
    // leave through the next test.
    const qint64 second = msecsSinceEpoch / 1000;
    if (msecsSinceEpoch < 0 || msecsSinceEpoch > LastLocalSecond * 1000)
        return write(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime), out);

    if (!m_hasLocal || second != m_localSecond) {
        // The zone is read at most once between two readZone() calls, and only when a conversion
        // needs it.
        if (!m_zoneRead) {
            LocalTime::readZone();
            m_zoneRead = true;
        }
        std::tm local;
        if (!LocalTime::fromSeconds(std::time_t(second), &local))
            return write(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime), out);
        const int year = local.tm_year + 1900;
        // tm_yday is at most 365, so a factor of 400 keeps days of different years apart:
        // 2015/03/17 gives 2015 * 400 + 75 = 806075.
        const int day = year * 400 + local.tm_yday;
        if (day != m_localDay) {
            twoDigits(year / 100, m_localText);
            twoDigits(year % 100, m_localText + 2);
            m_localText[4] = '/';
            twoDigits(local.tm_mon + 1, m_localText + 5);
            m_localText[7] = '/';
            twoDigits(local.tm_mday, m_localText + 8);
            m_localText[10] = ' ';
            m_localDay = day;
        }
        twoDigits(local.tm_hour, m_localText + 11);
        m_localText[13] = ':';
        twoDigits(local.tm_min, m_localText + 14);
        m_localText[16] = ':';
        twoDigits(local.tm_sec, m_localText + 17);
        m_localSecond = second;
        m_hasLocal = true;
    }
    std::memcpy(out, m_localText, Length);
    return Length;
}

QByteArray TimestampFormat::localText(qint64 msecsSinceEpoch)
{
    char buffer[MaxLength];
    return QByteArray(buffer, writeLocal(msecsSinceEpoch, buffer));
}

void TimestampFormat::readZone()
{
    // The same second may read differently in a new zone, so the cached text must go too; -1
    // matches no real day and forces the date to be rebuilt.
    m_zoneRead = false;
    m_hasLocal = false;
    m_localDay = -1;
}

QByteArray TimestampFormat::text(const QDateTime& time)
{
    char buffer[MaxLength];
    return QByteArray(buffer, write(time, buffer));
}

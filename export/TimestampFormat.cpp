#include "TimestampFormat.h"

#include <QString>

#include <cstring>

namespace {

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
    const int seconds = time.time().msecsSinceStartOfDay() / 1000;
    twoDigits(seconds / 3600, out + 11);
    out[13] = ':';
    twoDigits(seconds / 60 % 60, out + 14);
    out[16] = ':';
    twoDigits(seconds % 60, out + 17);
    return Length;
}

QByteArray TimestampFormat::text(const QDateTime& time)
{
    char buffer[MaxLength];
    return QByteArray(buffer, write(time, buffer));
}

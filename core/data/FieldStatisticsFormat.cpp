// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldStatisticsFormat.h"

#include <cstdlib>

// Builds the display texts from plain numbers and instants. Times are converted to local time
// here, so callers may pass UTC, and an invalid time becomes "-" in place of an empty text.
QString FieldStatisticsFormat::percent(double value)
{
    return QStringLiteral("%1 %").arg(value, 0, 'f', 1);
}

QString FieldStatisticsFormat::percent(double value, const QLocale& locale)
{
    QLocale plain = locale;
    // Adds to the locale's own options instead of replacing them. Without the flag a German 1000 %
    // would read "1.000,0 %".
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    return QStringLiteral("%1 %").arg(plain.toString(value, 'f', 1));
}

QString FieldStatisticsFormat::duration(qint64 seconds)
{
    // The sign is written once, in front. The remainder of a negative number is negative, so
    // without the magnitude the minutes and seconds could carry signs too; -3723 gives "-1:02:03".
    const qint64 magnitude = std::llabs(seconds);
    return QStringLiteral("%1%2:%3:%4")
        .arg(seconds < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 3600)
        .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString FieldStatisticsFormat::localTime(const QDateTime& time)
{
    if (!time.isValid())
        return QStringLiteral("-");
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FieldStatisticsFormat::localTimeWithOffset(const QDateTime& time)
{
    if (!time.isValid())
        return QStringLiteral("-");
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // Splitting the offset without its sign keeps both parts positive: -12600 s gives 210 minutes,
    // written "UTC-03:30".
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1 UTC%2%3:%4")
        .arg(localTime(local), offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString FieldStatisticsFormat::clockTime(const QDateTime& time)
{
    if (!time.isValid())
        return QStringLiteral("-");
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

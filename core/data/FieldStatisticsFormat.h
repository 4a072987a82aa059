// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The texts of the statistics of a field recording, the same in the field pane, the PDF report
// and korvane-cli: values with one decimal and a percent sign, times in local time.
class KORVANE_EXPORT FieldStatisticsFormat
{
public:
    // "76.0 %"
    static QString percent(double value);
    // The same in the number format of locale (the screens' "76,0 %" in German).
    static QString percent(double value, const QLocale& locale);
    // "1:02:03" (hours unbounded, e.g. "49:00:00"); "0:00:00" for 0.
    static QString duration(qint64 seconds);
    // The instant in local time, "2026-11-04 15:00:00"; "-" for a null time.
    static QString localTime(const QDateTime& time);
    // The instant in local time with its offset from UTC, "2026-11-04 15:00:00 UTC+01:00".
    static QString localTimeWithOffset(const QDateTime& time);
    // "15:00:00", the time of day in local time; "-" for a null time.
    static QString clockTime(const QDateTime& time);
};

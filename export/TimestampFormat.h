// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QByteArray>
#include <QDateTime>

// A reading's time as the exports write it, "yyyy/MM/dd HH:mm:ss" (24-hour clock), byte for byte
// what QDateTime::toString gives for that format with ASCII digits.
//
// A QDateTime already holds its wall-clock time in its own zone, so write() takes the text from
// its date and time fields without a time-zone conversion. A decoded reading keeps only its
// instant (FieldSample::isLocalTime); writeLocal() turns that into local wall-clock time with the
// C library's local time (LocalTime), which is what QDateTime itself calls for local times in the
// years 1970..2037, daylight-saving changes included, but without QDateTime's reading of the time
// zone before every conversion (three file-system calls when TZ is unset). Readings are seconds
// apart: the date part is kept and only rebuilt when the day changes. One object per export;
// not shared between threads.
class KORVANEEXPORT_EXPORT TimestampFormat
{
public:
    static constexpr int Length = 19; // "yyyy/MM/dd HH:mm:ss"
    // Room that write may need at out: years outside 0..9999 are written by QDateTime.
    static constexpr int MaxLength = 40;

    // Writes the text of time at out (not terminated) and returns its length; 0 for an invalid
    // time, whose QDateTime::toString is empty.
    int write(const QDateTime& time, char* out);
    QByteArray text(const QDateTime& time);
    // The same for the instant msecsSinceEpoch in local time, as QDateTime::fromMSecsSinceEpoch(
    // msecsSinceEpoch, Qt::LocalTime) would give it.
    int writeLocal(qint64 msecsSinceEpoch, char* out);
    QByteArray localText(qint64 msecsSinceEpoch);
    // Reads the time zone again at the next local time (QDateTime does so at every conversion);
    // called before each text.
    void readZone();

private:
    bool m_hasDate = false;
    qint64 m_julianDay = 0; // the day that m_date holds
    char m_date[11] = {};   // "yyyy/MM/dd "

    bool m_zoneRead = false;
    bool m_hasLocal = false;
    qint64 m_localSecond = 0; // the second that m_localText holds
    int m_localDay = -1;      // the day (year * 400 + day of the year) that m_localText's date is
    char m_localText[Length] = {};
};

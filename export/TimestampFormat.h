#pragma once

#include "korvaneexport_global.h"

#include <QByteArray>
#include <QDateTime>

// A reading's time as the exports write it, "yyyy/MM/dd HH:mm:ss" (24-hour clock), byte for byte
// what QDateTime::toString gives for that format with ASCII digits.
//
// A reading's QDateTime already holds its wall-clock time in its own zone (local time for
// decoded readings, with the daylight-saving change applied when the reading was decoded), so
// the text comes from its date and time fields without a time-zone conversion. Readings are
// seconds apart: the date part is kept and only rebuilt when the day changes. One object per
// export; not shared between threads.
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

private:
    bool m_hasDate = false;
    qint64 m_julianDay = 0; // the day that m_date holds
    char m_date[11] = {};   // "yyyy/MM/dd "
};

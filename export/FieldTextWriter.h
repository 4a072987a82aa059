// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "FieldSample.h"
#include "TimestampFormat.h"

#include <QByteArray>
#include <QVector>

#include <vector>

// Writes field recordings as separated text, the layout that both the clipboard texts and the
// folder export use:
//
//   # Timestamp,Exposure [Pub %],EField [Pub %],HField [Pub %],Alarm State,6min Avg
//   2015/03/17 14:25:06,200,20,200,3,0
//
// one header line, then one line per reading: local time "yyyy/MM/dd HH:mm:ss", exposure (the
// larger field value), E-field, H-field, alarm state as an integer, six-minute average; values in
// percent of the limit, six significant digits (NumberFormat). Pub or Occ in the labels tells the
// limit. Every line ends with the terminator; nothing is quoted (no field can hold a separator).
//
// With backfill each reading is preceded by a line with the previous reading's E-field, H-field,
// exposure and alarm state (zeros before the first) at the reading's own time and six-minute
// average, so that the text reads as a staircase.
class KORVANEEXPORT_EXPORT FieldTextWriter
{
public:
    explicit FieldTextWriter(const QByteArray& separator, char terminator = '\n');

    void appendHeader(QByteArray& text, bool isPublic) const;
    void appendLine(QByteArray& text, const FieldSample& sample);
    // A line per sample, each after its backfill line when backfill is true; the first
    // `leading` samples write no line, they only give the back-fill of the next.
    void appendLines(QByteArray& text, const QVector<FieldSample>& samples, bool backfill,
                     int leading = 0);
    // Header and lines.
    QByteArray document(const QVector<FieldSample>& samples, bool isPublic, bool backfill);

private:
    QByteArray m_separator;
    char m_terminator;
    TimestampFormat m_time;
    std::vector<char> m_line;
};

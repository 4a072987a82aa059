// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text export written the plain way, one QDateTime::toString and QString::number per value,
// as the reference that the exporters' fast formatting must match byte for byte.

#include "FieldReading.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace ReferenceExport {

// Builds the export text as one byte array: text() writes the header, then passes rows in list
// order to line(), which turns one row into one line. Rows come from rowsOf() or are filled in by
// the caller, so the same formatting serves both. No state is kept between calls.
struct Row
{
    QDateTime time; // formatted in its own zone
    double eField = 0;
    double hField = 0;
    int alarmState = 0;
    double sixMinAvg = 0;
};

// The pointers are dereferenced unchecked, so the list must hold no null; the values are copied
// out.
inline QList<Row> rowsOf(const QList<FieldReading*>& readings)
{
    QList<Row> rows;
    for (const FieldReading* r : readings)
        rows.append({r->dateTime(), r->EField(), r->HField(), r->AlarmState(), r->SixMinAvg()});
    return rows;
}

inline QByteArray header(const QString& separator, bool isPublic)
{
    const QString limit = isPublic ? QStringLiteral("Pub") : QStringLiteral("Occ");
    return QStringList{QStringLiteral("# Timestamp"),
                       QStringLiteral("Exposure [%1 %]").arg(limit),
                       QStringLiteral("EField [%1 %]").arg(limit),
                       QStringLiteral("HField [%1 %]").arg(limit),
                       QStringLiteral("Alarm State"),
                       QStringLiteral("6min Avg")}
               .join(separator)
               .toLatin1() +
           '\n';
}

inline QByteArray line(const Row& row, const QString& separator)
{
    // Six significant digits without trailing zeros: 200.0 gives 200, 1234567.0 gives 1.23457e+06.
    auto g = [](double v) { return QString::number(v, 'g', 6); };
    const double exposure = row.hField > row.eField ? row.hField : row.eField;
    return QStringList{row.time.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")),
                       g(exposure),
                       g(row.eField),
                       g(row.hField),
                       QString::number(row.alarmState),
                       g(row.sixMinAvg)}
               .join(separator)
               .toLatin1() +
           '\n';
}

inline QByteArray text(const QList<Row>& rows, const QString& separator, bool isPublic,
                       bool backfill)
{
    QByteArray text = header(separator, isPublic);
    Row previous;
    for (const Row& row : rows) {
        // With backfill, a row is preceded by a line holding the former values at the new time,
        // which makes the change a step. With E-field 3 and then 7 five seconds later, the later
        // time gets two lines, first 3, then 7. Before the first row the former fields and alarm
        // state are zero.
        if (backfill) {
            Row step = previous;
            step.time = row.time;
            step.sixMinAvg = row.sixMinAvg;
            text += line(step, separator);
            previous = row;
        }
        text += line(row, separator);
    }
    return text;
}

} // namespace ReferenceExport

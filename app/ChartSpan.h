// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FieldStatistics.h"

#include <QObject>
#include <QPointer>
#include <QString>

class FieldDataEntry;

// A span of a field recording marked on the field pane's chart (Shift+drag, Shift+arrows): from
// one reading to another, with the figures of the readings in it, added up by the same
// FieldStatistics as the whole recording.
//
// Marking: begin(at) sets the end that stays, extendTo(at) the end that moves; the span covers
// both, widened to whole readings: from the reading in force at the earlier end (the first
// reading when that is before the recording) to the first reading at or after the later end (the
// last one when none is). Its statistics are those of these readings, so the last one holds for
// no time and the duration is the time between the span's first and last reading. A span is
// marked once the moving end has moved and the ends lie on two different readings.
//
// The span follows its recording while it grows (its ends are kept as times) and is cleared
// when another recording is shown.
class ChartSpan : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        FieldDataEntry* fieldEntry READ fieldEntry WRITE setFieldEntry NOTIFY fieldEntryChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY spanChanged)
    // The times (milliseconds since the epoch) of the span's first and last reading.
    Q_PROPERTY(double start READ start NOTIFY spanChanged)
    Q_PROPERTY(double end READ end NOTIFY spanChanged)
    // The indexes of the span's first and last reading in the recording.
    Q_PROPERTY(int first READ first NOTIFY spanChanged)
    Q_PROPERTY(int last READ last NOTIFY spanChanged)
    // "Span 11:02:00 – 11:05:00    Δt 0:03:00    Peak ...", empty while no span is marked.
    Q_PROPERTY(QString text READ text NOTIFY spanChanged)

public:
    explicit ChartSpan(QObject* parent = nullptr);

    FieldDataEntry* fieldEntry() const;
    void setFieldEntry(FieldDataEntry* entry);
    bool isActive() const { return m_first >= 0; }
    double start() const { return m_start; }
    double end() const { return m_end; }
    int first() const { return m_first; }
    int last() const { return m_last; }
    QString text() const { return m_text; }
    // The figures of the span's readings; no readings while none is marked.
    FieldStatistics statistics() const { return m_statistics; }

    // The indexes of the first and last reading of the span that covers from..to (either order),
    // among readings taken at the ascending times; (-1, -1) without readings.
    static QPair<int, int> coveringReadings(const QVector<qint64>& times, double from, double to);

    Q_INVOKABLE void begin(double at);
    Q_INVOKABLE void extendTo(double at);
    // The keyboard: moves the moving end by amount (milliseconds) towards later times
    // (direction > 0) or earlier ones, at least to the next reading that way. Without a span
    // both ends start at from (the middle of what the chart shows).
    Q_INVOKABLE void stepEnd(int direction, double amount, double from);
    Q_INVOKABLE void clear();

signals:
    void fieldEntryChanged();
    void spanChanged();

private:
    QVector<qint64> readingTimes() const;
    void update();

    QPointer<FieldDataEntry> m_entry;
    QMetaObject::Connection m_readingsConnection;
    // The ends as marked: fixed and moving; NaN while nothing is begun.
    double m_anchor;
    double m_moving;
    double m_start = 0;
    double m_end = 0;
    int m_first = -1;
    int m_last = -1;
    QString m_text;
    FieldStatistics m_statistics;
};

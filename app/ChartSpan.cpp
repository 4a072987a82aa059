// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartSpan.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatisticsFormat.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

// Turns two marked times into a span of whole readings with its statistics and text. begin(),
// extendTo(), stepEnd() and clear() change just the marked ends, m_anchor and m_moving; update()
// then derives all the published values from them. It also runs when the recording's readings
// change, so indexes and figures are worked out afresh from the times. NaN in the ends means
// nothing is begun.
ChartSpan::ChartSpan(QObject* parent)
    : QObject(parent), m_anchor(std::nan("")), m_moving(std::nan(""))
{
}

FieldDataEntry* ChartSpan::fieldEntry() const
{
    return m_entry;
}

void ChartSpan::setFieldEntry(FieldDataEntry* entry)
{
    if (entry == m_entry)
        return;
    // Otherwise the previous recording would go on triggering update() here.
    disconnect(m_readingsConnection);
    m_entry = entry;
    if (entry)
        m_readingsConnection =
            connect(entry, &FieldDataEntry::fieldReadingsChanged, this, &ChartSpan::update);
    m_anchor = m_moving = std::nan("");
    emit fieldEntryChanged();
    update();
}

// With readings at 0, 60000, 120000 and 180000, the ends 70000 and 130000 give (1, 3): 60000 is
// the last reading at or before the earlier end, 180000 the first at or after the later one. Both
// searches are binary, so the times must ascend.
QPair<int, int> ChartSpan::coveringReadings(const QVector<qint64>& times, double from, double to)
{
    if (times.isEmpty() || !std::isfinite(from) || !std::isfinite(to))
        return {-1, -1};
    const double lo = std::min(from, to);
    const double hi = std::max(from, to);
    // The reading in force at lo: the last one taken at or before it.
    const auto after =
        std::upper_bound(times.cbegin(), times.cend(), lo,
                         [](double t, qint64 reading) { return t < double(reading); });
    // Before the first reading the search yields index 0, and the -1 that follows is raised back
    // to 0.
    const int first = std::max(0, int(after - times.cbegin()) - 1);
    // The first reading taken at or after hi.
    const auto atOrAfter =
        std::lower_bound(times.cbegin(), times.cend(), hi,
                         [](qint64 reading, double t) { return double(reading) < t; });
    const int last = std::min(int(times.size()) - 1, int(atOrAfter - times.cbegin()));
    // Readings with equal times can put last before first: with 0, 60000, 60000 and both ends at
    // 60000, first is 2 and last is 1, so (2, 2) is returned.
    return {first, std::max(first, last)};
}

QVector<qint64> ChartSpan::readingTimes() const
{
    QVector<qint64> times;
    if (!m_entry)
        return times;
    const QList<FieldReading*> readings = m_entry->fieldReadings();
    times.reserve(readings.size());
    for (const FieldReading* reading : readings)
        times.append(reading->msecsSinceEpoch());
    return times;
}

void ChartSpan::begin(double at)
{
    m_anchor = m_moving = at;
    update();
}

void ChartSpan::extendTo(double at)
{
    // Extending without a begin() starts the span here, so nothing is marked until the next move.
    if (std::isnan(m_anchor))
        m_anchor = at;
    m_moving = at;
    update();
}

void ChartSpan::stepEnd(int direction, double amount, double from)
{
    if (direction == 0)
        return;
    const QVector<qint64> times = readingTimes();
    if (times.isEmpty())
        return;
    // Stays (-1, -1) when no span is marked, which differs from the result for any finite ends, so
    // a first step moves by the plain amount.
    QPair<int, int> before(-1, -1);
    if (isActive() && !std::isnan(m_anchor))
        before = coveringReadings(times, m_anchor, m_moving);
    else
        m_anchor = m_moving = from;
    const int sign = direction > 0 ? 1 : -1;
    // A negative amount counts as 0, so direction alone decides which way the end goes.
    double moved = m_moving + sign * std::max(0.0, amount);
    // Whole readings: a step shorter than their spacing still reaches the next reading that
    // way from the moving end's.
    if (coveringReadings(times, m_anchor, moved) == before) {
        // With readings a minute apart from 0, anchor 60000 and moving end 61000 cover (1, 2). A
        // step of 1000 to 62000 covers the same, so the end jumps to reading 3 at 180000.
        const int end = m_moving >= m_anchor ? before.second : before.first;
        const int next = end + sign;
        if (next >= 0 && next < times.size())
            moved = double(times.at(next));
    }
    // Never past the recording's ends.
    m_moving = qBound(double(times.first()), moved, double(times.last()));
    update();
}

void ChartSpan::clear()
{
    m_anchor = m_moving = std::nan("");
    update();
}

void ChartSpan::update()
{
    int first = -1, last = -1;
    QList<FieldReading*> readings;
    // A press alone marks nothing: the moving end must have moved.
    if (m_entry && !std::isnan(m_anchor) && m_moving != m_anchor) {
        readings = m_entry->fieldReadings();
        QVector<qint64> times;
        times.reserve(readings.size());
        for (const FieldReading* reading : qAsConst(readings))
            times.append(reading->msecsSinceEpoch());
        const auto span = coveringReadings(times, m_anchor, m_moving);
        // Ends that fall on one and the same reading leave first at -1, so no span is marked.
        if (span.second > span.first) {
            first = span.first;
            last = span.second;
        }
    }
    FieldStatistics statistics;
    QString text;
    double start = 0, end = 0;
    if (first >= 0) {
        statistics = FieldStatistics::of(readings.mid(first, last - first + 1),
                                         m_entry->isFieldDataPublic());
        start = double(readings.at(first)->msecsSinceEpoch());
        end = double(readings.at(last)->msecsSinceEpoch());
        using Format = FieldStatisticsFormat;
        const QLocale locale;
        // One arg() call fills in all the values together, so text inside a value is not mistaken
        // for a place marker.
        text = tr("Span %1 – %2    Δt %3    Peak %4    Mean %5    Highest 6-min average %6    "
                  "Above the limit %7")
                   .arg(Format::clockTime(readings.at(first)->dateTime()),
                        Format::clockTime(readings.at(last)->dateTime()),
                        Format::duration(statistics.durationSeconds),
                        Format::percent(statistics.peak.value, locale),
                        Format::percent(statistics.mean, locale),
                        Format::percent(statistics.maxSixMinAvg.value, locale),
                        Format::duration(statistics.secondsAboveLimit));
    }
    // The text is compared too, because the figures can change while the indexes stay the same.
    if (first == m_first && last == m_last && text == m_text)
        return;
    m_first = first;
    m_last = last;
    m_start = start;
    m_end = end;
    m_text = text;
    m_statistics = statistics;
    emit spanChanged();
}

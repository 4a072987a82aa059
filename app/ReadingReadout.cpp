// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadingReadout.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldStatisticsFormat.h"
#include "LineGraph.h"

#include <algorithm>
#include <cmath>

// Turns the pointer's place on the chart into a time, the time into the index of a reading, and
// the reading into text. The setters and the signals of the entry and the chart lead to
// updateText(), which runs timeAt() and textAt() in turn, the latter asking readingAt(). Nothing
// is cached but the final text, so each update sees the current readings and range.
ReadingReadout::ReadingReadout(QObject* parent) : QObject(parent) {}

FieldDataEntry* ReadingReadout::fieldEntry() const
{
    return m_entry;
}

void ReadingReadout::setFieldEntry(FieldDataEntry* entry)
{
    if (entry == m_entry)
        return;
    // Otherwise a former entry that lives on would keep triggering updates.
    disconnect(m_entryConnection);
    m_entry = entry;
    if (entry)
        m_entryConnection = connect(entry, &FieldDataEntry::fieldReadingsChanged, this,
                                    &ReadingReadout::updateText);
    emit fieldEntryChanged();
    updateText();
}

void ReadingReadout::setAdvanced(bool advanced)
{
    if (advanced == m_advanced)
        return;
    m_advanced = advanced;
    emit advancedChanged();
    updateText();
}

LineGraph* ReadingReadout::chart() const
{
    return m_chart;
}

void ReadingReadout::setChart(LineGraph* chart)
{
    if (chart == m_chart)
        return;
    disconnect(m_chartConnection);
    m_chart = chart;
    // A series added or rebuilt changes the range that the pointer's place stands for.
    if (chart)
        m_chartConnection = connect(chart, &ChartBase::changed, this, &ReadingReadout::updateText);
    emit pointerChanged();
    updateText();
}

void ReadingReadout::setPointerX(double x)
{
    if (x == m_pointerX)
        return;
    m_pointerX = x;
    emit pointerChanged();
    updateText();
}

void ReadingReadout::setChartWidth(double width)
{
    if (width == m_chartWidth)
        return;
    m_chartWidth = width;
    emit pointerChanged();
    updateText();
}

void ReadingReadout::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    emit pointerChanged();
    updateText();
}

void ReadingReadout::updateText()
{
    const QString text =
        m_pointerInside ? textAt(timeAt(m_chart, m_pointerX, m_chartWidth)) : QString();
    // Moving within one reading's span gives the same text, so textChanged() stays quiet until
    // another reading or format applies.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

double ReadingReadout::timeAt(LineGraph* chart, double x, double width)
{
    // NaN means no moment: readingAt() turns it into -1 and textAt() that into an empty text.
    if (!chart || width <= 0)
        return std::nan("");
    // With its axes the chart draws inside their labels; without, across the whole width.
    if (chart->drawAxes())
        return chart->pixelToX(x, width);
    const QRectF range = chart->visibleRange();
    // A range from 1000 to 5000 painted 200 wide puts x = 50 at 1000 + 50 / 200 * 4000 = 2000. An
    // x outside the width is not clamped.
    return range.left() + x / width * range.width();
}

int ReadingReadout::readingAt(double msecs) const
{
    // NaN compares false with every time, so the search would run to the end and pick the last
    // reading.
    if (!m_entry || !std::isfinite(msecs))
        return -1;
    const QList<FieldReading*> readings = m_entry->fieldReadings();
    // The first reading taken after msecs; the one before it is in force.
    const auto after = std::upper_bound(
        readings.begin(), readings.end(), msecs,
        [](double t, const FieldReading* r) { return t < double(r->msecsSinceEpoch()); });
    // With readings at 1000, 2000 and 3000, msecs 2000 finds index 2 and returns 1; 999 finds 0
    // and returns -1, as an empty list does.
    return int(after - readings.begin()) - 1;
}

QString ReadingReadout::textAt(double msecs) const
{
    const int index = readingAt(msecs);
    if (index < 0)
        return QString();
    const FieldReading* reading = m_entry->fieldReadings().at(index);
    const QString time = FieldStatisticsFormat::clockTime(reading->dateTime());
    const QLocale locale;
    if (m_advanced)
        return tr("%1  E-Field %2  H-Field %3")
            .arg(time, FieldStatisticsFormat::percent(reading->EField(), locale),
                 FieldStatisticsFormat::percent(reading->HField(), locale));
    return tr("%1  Exposure %2")
        .arg(time, FieldStatisticsFormat::percent(reading->MaxField(), locale));
}

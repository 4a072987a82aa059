// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldGraphSeries.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QVector>

#include <algorithm>

namespace {

// A reading's time on the chart: milliseconds since the epoch, as the reading keeps them.
double timeOf(const FieldReading* reading)
{
    if (reading->hasValidTime())
        return double(reading->msecsSinceEpoch());
    return double(reading->dateTime().toMSecsSinceEpoch()); // what an invalid time gives
}

} // namespace

FieldGraphSeries::FieldGraphSeries(QObject* parent) : GraphSeries(parent) {}

FieldGraphSeries::~FieldGraphSeries()
{
    dropEntry();
    clear();
}

FieldDataEntry* FieldGraphSeries::fieldEntry() const
{
    return m_fieldEntry.data();
}

void FieldGraphSeries::setFieldEntry(FieldDataEntry* fieldEntry)
{
    // Only the entry held is listened to: a former entry that grows must not make this series
    // rebuild (from the current one) every second.
    if (m_fieldEntry != fieldEntry)
        dropEntry();
    m_fieldEntry = fieldEntry;
    emit fieldEntryChanged();

    if (!fieldEntry) {
        forget();
        clear();
        return;
    }
    connect(fieldEntry, &FieldDataEntry::fieldReadingsChanged, this,
            &FieldGraphSeries::onFieldEntriesUpdated, Qt::UniqueConnection);
    connect(fieldEntry, &QObject::destroyed, this, &FieldGraphSeries::onEntryDestroyed,
            Qt::UniqueConnection);
    rebuildVertices();
}

void FieldGraphSeries::onFieldEntriesUpdated()
{
    if (m_fieldEntry) {
        followVertices();
    } else {
        forget();
        clear();
    }
}

void FieldGraphSeries::onEntryDestroyed()
{
    // The weak pointer is null by now; the entry's readings are gone with it.
    forget();
    clear();
    emit fieldEntryChanged();
}

void FieldGraphSeries::dropEntry()
{
    if (m_fieldEntry)
        disconnect(m_fieldEntry, nullptr, this, nullptr);
}

void FieldGraphSeries::rebuildVertices()
{
    const QList<FieldReading*> readings = m_fieldEntry->fieldReadings();
    setVertices(verticesFrom(readings, 1));
    remember(readings);
}

void FieldGraphSeries::followVertices()
{
    const QList<FieldReading*> readings = m_fieldEntry->fieldReadings();
    // The longest leading part of the new list that the series shows already: the readings the
    // entry kept. It ends at the last reading that both lists hold at the same place, looked
    // for among the last few the series shows; a list that does not start with the same first
    // reading, or that parts from the series' before those, is built from scratch.
    const int recentStart = m_shown.count - m_shown.last.size();
    int common = std::min(readings.size(), m_shown.count);
    while (common > recentStart &&
           readings.at(common - 1) != m_shown.last.at(common - 1 - recentStart))
        --common;
    if (common <= recentStart || readings.first() != m_shown.first) {
        rebuildVertices();
        return;
    }
    // Reading k (from the second on) stands for vertices 2(k - 1) and 2k - 1.
    replaceTail(2 * (common - 1), verticesFrom(readings, common));
    remember(readings);
}

QVector<QPointF> FieldGraphSeries::verticesFrom(const QList<FieldReading*>& readings, int from)
{
    QVector<QPointF> vertices;
    const int count = readings.size();
    if (count < 2 || from >= count)
        return vertices;
    vertices.reserve(2 * (count - from));
    double previous = readingValue(readings.at(from - 1)) / 100.0;
    for (int k = from; k < count; ++k) {
        FieldReading* reading = readings.at(k);
        const double value = readingValue(reading) / 100.0;
        const double x = timeOf(reading);
        vertices.append(QPointF(x, previous));
        vertices.append(QPointF(x, value));
        previous = value;
    }
    return vertices;
}

void FieldGraphSeries::remember(const QList<FieldReading*>& readings)
{
    m_shown.count = readings.size();
    m_shown.first = readings.isEmpty() ? nullptr : readings.first();
    const int recent = std::min(readings.size(), RecentCount);
    m_shown.last.resize(recent);
    for (int i = 0; i < recent; ++i)
        m_shown.last[i] = readings.at(readings.size() - recent + i);
}

void FieldGraphSeries::forget()
{
    m_shown = Shown();
}

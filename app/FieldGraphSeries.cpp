#include "FieldGraphSeries.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include <QVector>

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
    if (m_fieldEntry)
        rebuildVertices();
    else
        clear();
}

void FieldGraphSeries::onEntryDestroyed()
{
    // The weak pointer is null by now; the entry's readings are gone with it.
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

    QVector<QPointF> vertices;
    vertices.reserve(readings.size() > 1 ? 2 * (readings.size() - 1) : 0);
    double previous = 0;
    bool first = true;
    for (FieldReading* reading : readings) {
        const double value = readingValue(reading) / 100.0;
        if (!first) {
            const double x = double(reading->dateTime().toMSecsSinceEpoch());
            vertices.append(QPointF(x, previous));
            vertices.append(QPointF(x, value));
        }
        previous = value;
        first = false;
    }
    setVertices(std::move(vertices));
}

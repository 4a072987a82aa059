// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldStatisticsSummary.h"

#include "FieldDataEntry.h"
#include "FieldStatistics.h"
#include "FieldStatisticsFormat.h"

// Turns the statistics of one weakly held entry into a line of text. Setting an entry moves the
// signal connection to it and runs update(), which runs again whenever that entry's readings
// change; the text is rebuilt whole each time and stored if it differs.
FieldStatisticsSummary::FieldStatisticsSummary(QObject* parent) : QObject(parent) {}

FieldDataEntry* FieldStatisticsSummary::fieldEntry() const
{
    return m_entry;
}

void FieldStatisticsSummary::setFieldEntry(FieldDataEntry* entry)
{
    if (entry == m_entry)
        return;
    // A former entry that goes on growing must not trigger updates here.
    disconnect(m_readingsConnection);
    m_entry = entry;
    // The entry keeps its statistics up to date itself, so each delivery costs a copy here.
    if (entry)
        m_readingsConnection = connect(entry, &FieldDataEntry::fieldReadingsChanged, this,
                                       &FieldStatisticsSummary::update);
    emit fieldEntryChanged();
    update();
}

void FieldStatisticsSummary::update()
{
    using Format = FieldStatisticsFormat;
    QString text;
    // With no entry, or one not yet loaded, the text stays empty, which differs from a loaded
    // entry without readings.
    if (m_entry && m_entry->isLoaded()) {
        const FieldStatistics s = m_entry->statistics();
        if (!s.hasReadings()) {
            text = tr("No readings");
        } else {
            // The numbers in the format of the user's locale, which the window's language follows.
            const QLocale locale;
            // One arg() call fills all six places in a single pass, so percent signs in the
            // inserted values are not mistaken for place markers.
            text = tr("Peak %1 at %2    Mean %3    Highest 6-min average %4    "
                      "Above the limit %5    Duration %6")
                       .arg(Format::percent(s.peak.value, locale), Format::clockTime(s.peak.time),
                            Format::percent(s.mean, locale),
                            Format::percent(s.maxSixMinAvg.value, locale),
                            Format::duration(s.secondsAboveLimit),
                            Format::duration(s.durationSeconds));
        }
    }
    // A delivery that leaves the formatted line unchanged does not disturb the bindings.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DataEntry.h"
#include "FieldReading.h"
#include "FieldStatistics.h"
#include "FieldStatisticsAccumulator.h"

#include <QList>
#include <QMutex>
#include <QVariant>

#include <vector>

// A field recording: its bytes decode into FieldReadings in recording order (oldest first),
// each with an alarm state and the six-minute average of the larger field value.
//
// The readings are children of the entry. A recording that is still being written is delivered
// again and again, each time with the bytes of the last delivery in front: those decode the same
// way again, so their readings are kept and only the bytes from the last reading on (which may
// have been cut short) are decoded anew. Readings that a delivery replaces are deleted (deferred),
// so following a recording for hours keeps one reading object per reading. A pointer taken from
// a list therefore stays valid until control returns to the entry's event loop after the next
// fieldReadingsChanged(); readers copy what they need before that.
class KORVANE_EXPORT FieldDataEntry : public DataEntry
{
    Q_OBJECT
    Q_PROPERTY(QList<FieldReading*> fieldReadings READ fieldReadings NOTIFY fieldReadingsChanged)

public:
    // Seconds covered by the six-minute average.
    static constexpr qint64 SixMinAvgWindow = 360;

    FieldDataEntry(QDateTime dateTime, ulong absoluteAddress, bool isFieldDataPublic,
                   QObject* parent = nullptr);

    // A copy of the list, safe to take from another thread (the export worker) while a delivery
    // replaces it: a delivery builds its new list in full before it swaps it in.
    QList<FieldReading*> fieldReadings() const;
    Q_INVOKABLE QList<QVariant> fieldReadingsVariantList() const;
    bool isFieldDataPublic() const { return m_isFieldDataPublic; }
    // The statistics of the current readings, kept up to date by every delivery at the cost of
    // the readings it adds. Safe to take from another thread, like fieldReadings().
    FieldStatistics statistics() const;

    // Per reading of fieldReadings(), the seconds since the recording's stamp: the time axis of
    // a recording whose stamp could not be read. On the entry's thread only.
    std::vector<qint64> secondsSinceStart() const { return m_timeline.seconds; }

    // Stores the six-minute average of the last reading in it; with no readings, nothing.
    void updateLatestReadingSixMinAvg();

    // The decoder itself: the readings of a recording's bytes (those after its 7-byte header),
    // taken by an entry stamped start, as children of parent. Decoding stops at the end of the
    // data (an odd last byte never begins a reading) or at a 0xFF where a reading would begin.
    static QList<FieldReading*> decode(const QByteArray& data, const QDateTime& start,
                                       bool isPublic, QObject* parent);

    // The time-weighted mean of MaxField() over the SixMinAvgWindow seconds that end at the
    // last of the readings, each value holding from its reading's time to the next reading's;
    // 0 when the readings do not reach back that far. The last value does not enter it.
    static double sixMinAvgOfLatest(const QList<FieldReading*>& readings);

signals:
    void fieldReadingsChanged();

protected:
    void onDataAvailable(QByteArray data, bool complete) override;

private:
    // Per reading: the offset of its first byte, seconds since the recording's stamp, and
    // MaxField(), for continuing a decode and its six-minute averages. Besides, the statistics
    // of the readings, added up as they are decoded (while each is fresh in the cache): those
    // before the last are final, since a later delivery keeps them; the last one, which a later
    // delivery may decode anew, waits as a sample until a reading follows it.
    struct Timeline
    {
        std::vector<uint> offsets;
        std::vector<qint64> seconds;
        std::vector<double> maxima;
        FieldStatisticsAccumulator finalReadings;
        FieldStatistics::Sample last;

        // The statistics of all the readings.
        FieldStatistics statistics() const;
    };

    // Decodes data from byte `from` on and returns the new readings, children of parent. The
    // timeline holds the readings that stand before `from` (its statistics all of them as
    // final), previous is the last of them (null if none), start the recording's stamp; the new
    // readings are appended to the timeline.
    static QList<FieldReading*> decodeFrom(const QByteArray& data, uint from,
                                           const QDateTime& start, const FieldReading* previous,
                                           bool isPublic, QObject* parent, Timeline* timeline);

    bool m_isFieldDataPublic;
    QByteArray m_decodedBytes; // what the current readings were decoded from
    Timeline m_timeline;       // of the current readings; this thread only
    // Guards m_readings (the list, not the readings). Only the entry's thread changes the list,
    // under the lock; readers on other threads copy it under the lock.
    mutable QMutex m_readingsLock;
    QList<FieldReading*> m_readings;
    FieldStatistics m_statistics; // of m_readings, under the same lock
};

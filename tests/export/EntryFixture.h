// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Field recordings for the export tests: entries built as the catalogue builds them (a UTC
// stamp) and loaded with recording bytes through the entry's own delivery slot.

#include "Device.h"
#include "FieldDataEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include <memory>

namespace EntryFixture {

struct Reading
{
    int step; // seconds after the previous reading
    int eCode;
    int hCode;
};

// Bytes of a recording: step, E code, 0, H code per reading.
inline QByteArray recordingOf(const QVector<Reading>& readings)
{
    QByteArray bytes;
    for (const Reading& r : readings)
        bytes.append(char(r.step)).append(char(r.eCode)).append('\0').append(char(r.hCode));
    return bytes;
}

// count readings, step seconds apart, with codes that wander over the whole range.
inline QVector<Reading> readings(int count, int step = 1)
{
    QVector<Reading> list;
    for (int i = 0; i < count; ++i)
        list.append({step, (i * 37 + 11) % 255, (i * 91 + 200) % 255});
    return list;
}

// The recording's own header: the marker and the stamp, in BCD, UTC.
inline QByteArray headerFor(const QDateTime& stamp)
{
    const QDateTime u = stamp.toUTC();
    auto bcd = [](int v) { return char(((v % 100) / 10) << 4 | (v % 10)); };
    QByteArray h(1, char(0xFF));
    h.append(bcd(u.date().year())).append(bcd(u.date().month())).append(bcd(u.date().day()));
    h.append(bcd(u.time().hour())).append(bcd(u.time().minute())).append(bcd(u.time().second()));
    return h;
}

// Delivers a recording to the entry as a finished read would.
inline bool deliver(DataEntry* entry, const QByteArray& recording)
{
    return QMetaObject::invokeMethod(entry, "onMemoryRead", Qt::DirectConnection,
                                     Q_ARG(Device*, nullptr),
                                     Q_ARG(QByteArray, headerFor(entry->dateTime()) + recording));
}

inline std::unique_ptr<FieldDataEntry> fieldEntry(const QDateTime& stamp, bool isPublic,
                                                  const QVector<Reading>& readings)
{
    auto entry = std::make_unique<FieldDataEntry>(stamp.toUTC(), 0xF0000000ul, isPublic);
    if (!readings.isEmpty() && !deliver(entry.get(), recordingOf(readings)))
        return nullptr;
    return entry;
}

} // namespace EntryFixture

Q_DECLARE_METATYPE(EntryFixture::Reading)

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A field entry fed with recording bytes directly (the bytes after the recording's header), as
// a read delivers them, and random recordings to feed it with.

#include "FieldDataEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>

class LiveEntry : public FieldDataEntry
{
public:
    // Half an hour before Europe/Berlin (the tests' zone) leaves daylight saving time on
    // 25 October 2026, 01:00 UTC: a recording of a few thousand seconds crosses the change.
    static QDateTime beforeAutumnChange()
    {
        return QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    }
    // Half an hour before Europe/Berlin enters daylight saving time on 29 March 2026, 01:00 UTC.
    static QDateTime beforeSpringChange()
    {
        return QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC);
    }

    explicit LiveEntry(const QDateTime& start = beforeAutumnChange(), bool isPublic = false,
                       quint32 address = 0xF0000008)
        : FieldDataEntry(start, address, isPublic)
    {
    }
    using FieldDataEntry::onDataAvailable;

    enum class Continuations
    {
        One,
        Varied
    };

    // Readings of a step from 1 to stepBound - 1 seconds and random codes. Varied: mostly complete
    // readings, one in ten with a zero code, extra continuation codes or a first unit alone.
    static QByteArray randomRecording(QRandomGenerator& random, int readings, int stepBound = 40,
                                      Continuations continuations = Continuations::Varied)
    {
        QByteArray bytes;
        for (int i = 0; i < readings; ++i) {
            bytes.append(char(random.bounded(1, stepBound)));
            bytes.append(char(random.bounded(0, 255)));
            const int count = continuations == Continuations::One || random.bounded(10) != 0
                                  ? 1
                                  : random.bounded(0, 4);
            for (int c = 0; c < count; ++c) {
                bytes.append('\0');
                bytes.append(char(random.bounded(0, 255)));
            }
        }
        return bytes;
    }
};

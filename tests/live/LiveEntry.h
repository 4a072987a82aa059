#pragma once

// A field entry fed with recording bytes directly (the bytes after the recording's header), as
// a read delivers them, and random recordings to feed it with.

#include "FieldDataEntry.h"

#include <QByteArray>
#include <QRandomGenerator>

class LiveEntry : public FieldDataEntry
{
public:
    // Stamped half an hour before Europe/Berlin (the tests' zone) leaves daylight saving time on
    // 25 October 2026, 01:00 UTC: a recording of a few thousand seconds crosses the change.
    explicit LiveEntry(bool isPublic = false)
        : FieldDataEntry(QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC), 0xF0000008,
                         isPublic)
    {
    }
    using FieldDataEntry::onDataAvailable;

    // Mostly complete readings, some with a zero code, extra continuation codes or a first unit
    // alone.
    static QByteArray randomRecording(QRandomGenerator& random, int readings)
    {
        QByteArray bytes;
        for (int i = 0; i < readings; ++i) {
            bytes.append(char(random.bounded(1, 40)));
            bytes.append(char(random.bounded(0, 255)));
            const int continuations = random.bounded(10) == 0 ? random.bounded(0, 4) : 1;
            for (int c = 0; c < continuations; ++c) {
                bytes.append('\0');
                bytes.append(char(random.bounded(0, 255)));
            }
        }
        return bytes;
    }
};

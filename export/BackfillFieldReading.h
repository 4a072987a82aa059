// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "FieldReading.h"

// The reading that repeats the previous reading's values at the next reading's time, so that a
// recording written as text reads as a staircase: each value holds until the next sample and then
// steps. Before the first update() its values are zero.
//
// FieldReading gives a derived class no way to set the public flag or the alarm state it
// reports, so this reading keeps both itself: AlarmState() and IsFieldReadingPublic() called on a
// BackfillFieldReading (and every export of this library) see the values forNext() and update()
// copied; called through a FieldReading pointer they give the base's own values (not public, and
// the alarm state of the copied fields against the occupational limit).
class KORVANEEXPORT_EXPORT BackfillFieldReading : public FieldReading
{
    Q_OBJECT

public:
    explicit BackfillFieldReading(QObject* parent = nullptr);

    // Takes the time, the public flag and the six-minute average of next, keeps the E-field,
    // H-field and alarm state of the last update(), and returns itself.
    FieldReading* forNext(FieldReading* next);
    // Takes every value of reading.
    void update(FieldReading* reading);

    int AlarmState() const { return m_alarmState; }
    bool IsFieldReadingPublic() const { return m_isPublic; }

private:
    int m_alarmState = 0;
    bool m_isPublic = false;
};

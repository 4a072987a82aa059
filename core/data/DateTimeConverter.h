// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DeviceDateTime.h"

#include <QDateTime>

// Converts the meter's BCD time stamps to and from QDateTime. The meter's clock runs in UTC.
class KORVANE_EXPORT DateTimeConverter
{
public:
    // The two-digit year is placed in the century of the computer's local calendar at the time
    // of decoding. Out-of-range fields give whatever QDate/QTime make of them (normally invalid).
    static QDateTime fromDevice(const DeviceDateTime* time);
    static DeviceDateTime fromQDateTime(const QDateTime* time);
    // True when all six bytes are equal as stored, flag bits included.
    static bool equal(const DeviceDateTime* a, const DeviceDateTime* b);

    // Reads the six bytes at data (which must hold at least six).
    static DeviceDateTime fromBytes(const uint8_t* data);

private:
    static uchar decodeComponent(uchar value, uchar minimum);
    static uchar encodeComponent(int value);
};

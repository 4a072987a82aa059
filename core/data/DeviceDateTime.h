// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The meter's six-byte time stamp, in UTC. Each byte is a two-digit BCD number with flag bits:
//   @0 year    all 8 bits, year within the century
//   @1 month   bits 0..4 (bits 5..7 ignored)
//   @2 day     bits 0..5 (bits 6..7 ignored)
//   @3 hour    bit 6 clear: 24-hour, bits 0..5; bit 6 set: 12-hour, bits 0..4, +12 when bit 5 clear
//   @4 minute  bits 0..6 (bit 7 ignored)
//   @5 second  bits 0..6 (bit 7 ignored when read, always set when written)
#pragma pack(push, 1)
struct DeviceDateTime
{
    uint8_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};
#pragma pack(pop)
static_assert(sizeof(DeviceDateTime) == 6, "a time stamp is six bytes");

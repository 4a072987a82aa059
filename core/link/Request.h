// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <cstdint>
#include <cstring>

// One outgoing report, as written to the transport: 65 bytes.
//   @0       reportId  HID report number, always 0
//   @1       command   the message's command code
//   @2..64   payload   command-specific; every byte a message does not set stays 0
struct KORVANE_EXPORT Request
{
    static constexpr int Size = 65;
    static constexpr int ReportIdOffset = 0;
    static constexpr int CommandOffset = 1;

    uint8_t bytes[Size];

    Request() { clear(); }
    void clear() { std::memset(bytes, 0, sizeof bytes); }

    uint8_t reportId() const { return bytes[ReportIdOffset]; }
    uint8_t command() const { return bytes[CommandOffset]; }
    void setCommand(uint8_t code) { bytes[CommandOffset] = code; }

    uint8_t byte(int offset) const { return bytes[offset]; }
    void setByte(int offset, uint8_t value) { bytes[offset] = value; }

    // 32-bit little-endian field at offset .. offset+3.
    void setUInt32(int offset, uint32_t value)
    {
        bytes[offset] = uint8_t(value);
        bytes[offset + 1] = uint8_t(value >> 8);
        bytes[offset + 2] = uint8_t(value >> 16);
        bytes[offset + 3] = uint8_t(value >> 24);
    }
    uint32_t uint32(int offset) const
    {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
               uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    }
};

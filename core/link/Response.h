// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <cstdint>
#include <cstring>

// One incoming report, as read from the transport into a zeroed 65-byte buffer.
//   @0       command   the command code of the request this report answers
//   @1..63   payload   command-specific
//   @64      always 0 (the 64-byte report has no report number in front)
struct KORVANE_EXPORT Response
{
    static constexpr int Size = 65;
    static constexpr int CommandOffset = 0;

    uint8_t bytes[Size];

    Response() { clear(); }
    void clear() { std::memset(bytes, 0, sizeof bytes); }

    uint8_t command() const { return bytes[CommandOffset]; }
    uint8_t byte(int offset) const { return bytes[offset]; }

    // 32-bit little-endian field at offset .. offset+3.
    uint32_t uint32(int offset) const
    {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
               uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    }
    // 32-bit big-endian field at offset .. offset+3.
    uint32_t uint32BigEndian(int offset) const
    {
        return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 |
               uint32_t(bytes[offset + 2]) << 8 | uint32_t(bytes[offset + 3]);
    }
};

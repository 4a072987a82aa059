// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Response.h"

#include <QMetaType>

#include <cstdint>

// The extended query reply (command 12), kept whole:
//   @0      command code 12
//   @1      bootloader version, minor part
//   @2      bootloader version, major part
//   @3      firmware version, minor part
//   @4      firmware version, major part
//   @5..64  kept, not interpreted
#pragma pack(push, 1)
struct ExtendedQueryInfo
{
    uint8_t command = 0;
    uint8_t bootloaderMinor = 0;
    uint8_t bootloaderMajor = 0;
    uint8_t firmwareMinor = 0;
    uint8_t firmwareMajor = 0;
    uint8_t reserved[60] = {};
};
#pragma pack(pop)
static_assert(sizeof(ExtendedQueryInfo) == Response::Size, "the whole 65-byte reply is kept");

Q_DECLARE_METATYPE(const ExtendedQueryInfo*)

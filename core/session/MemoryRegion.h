// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// One region record of the bootloader query reply, 9 bytes, no padding:
//   @0     type     region kind: 1..5 as MemoryBlockType; 255 ends the list
//   @1..4  address  first address, in device address units, little-endian
//   @5..8  size     length as the bootloader reports it, little-endian
#pragma pack(push, 1)
struct MemoryRegion
{
    uint8_t type;
    uint32_t address;
    uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(MemoryRegion) == 9, "a region record is 9 bytes on the wire");

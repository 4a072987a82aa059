// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

enum MemoryBlockType : uint8_t
{
    ProgramMemory = 1,
    EepromMemory = 2,
    ConfigMemory = 3,
    UserIdMemory = 4,
    ExternalMemory = 5,
};

// One readable block of the meter's memory map, kept by value in the device's list.
struct MemoryBlock
{
    static constexpr uint32_t MaximumSize = 0x0FFFFFFF;

    MemoryBlockType type = ProgramMemory;
    uint32_t address = 0;        // first address, in device address units
    uint32_t size = 0;           // length of the region, at most MaximumSize
    uint8_t bytesPerAddress = 1; // bytes of data per device address unit
};

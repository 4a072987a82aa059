// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Transfer and address sizes of the connected meter, set from the bootloader reply.
struct DeviceInformation
{
    uint8_t bytesPerPacket = 0;        // cap on the data bytes of one memory or header read
    uint8_t flashBytesPerWord = 2;     // kept for callers
    uint8_t flashBytesPerAddress = 1;  // FLASH reads; blocks of type 1 and 4
    uint8_t eepromBytesPerWord = 1;    // kept for callers
    uint8_t eepromBytesPerAddress = 1; // EEPROM reads; blocks of type 2 and 5; header read length
    uint8_t configBytesPerWord = 2;    // kept for callers
    uint8_t configBytesPerAddress = 1; // CONFIG reads; blocks of type 3
};

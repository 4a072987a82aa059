// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadFieldMemory.h"

// Reads from FLASH as ReadHeaderMemory does, with a write chunk of four bytes.
ReadFieldMemory::ReadFieldMemory(unsigned long startAddress, QObject* parent)
    : ReadHeaderMemory(startAddress, Device::FLASH, parent)
{
}

unsigned int ReadFieldMemory::memoryWriteChunkSize(Device*)
{
    return 4;
}

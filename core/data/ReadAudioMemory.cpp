// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadAudioMemory.h"

// Reads from FLASH as ReadHeaderMemory does, with a write chunk of one byte.
ReadAudioMemory::ReadAudioMemory(unsigned long startAddress, QObject* parent)
    : ReadHeaderMemory(startAddress, Device::FLASH, parent)
{
}

unsigned int ReadAudioMemory::memoryWriteChunkSize(Device*)
{
    return 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadHeaderMemory.h"

#include "LinkLogging.h"
#include "Response.h"

// Reads a recording whose length is not known beforehand. The region comes from the device's
// external memory block, looked up on each call, while the end is found in the data: a recording
// begins with a 0xFF marker and a later 0xFF ends it. dataSize() being 0 tells the start of the
// recording from the rest.
ReadHeaderMemory::ReadHeaderMemory(unsigned long startAddress, Device::MemoryType memoryType,
                                   QObject* parent)
    : ReadMemory(startAddress, memoryType, parent)
{
}

unsigned long ReadHeaderMemory::memoryRegionStart(Device* device)
{
    const MemoryBlock* external = device->memoryBlock(ExternalMemory);
    return external ? external->address : 0;
}

unsigned long ReadHeaderMemory::memoryRegionEnd(Device* device)
{
    const MemoryBlock* external = device->memoryBlock(ExternalMemory);
    // Without the block both region limits are 0; hasRegion() is what reports that case.
    return external ? uint32_t(external->address + external->size) : 0;
}

unsigned long ReadHeaderMemory::memorySectorSize(Device*)
{
    return 65536;
}

unsigned int ReadHeaderMemory::memorySectorStartSkip(Device*)
{
    // At a sector start: the bookkeeping byte, and once the entry is under way also the repeat
    // of its 7-byte header.
    return dataSize() == 0 ? 1 : 8;
}

bool ReadHeaderMemory::isEndOfData(Device*, const Response* response, unsigned int position,
                                   unsigned int first)
{
    // Without this exception the 0xFF that opens the recording would end it before its first byte.
    if (dataSize() == 0 && position == first)
        return false; // the entry's own header marker
    return response->byte(int(DataFieldOffset + position)) == 0xFF;
}

bool ReadHeaderMemory::isDataValid(Device*, QByteArray data)
{
    // The empty test must come first, as at(0) needs a byte. The cast matters where char is
    // signed: 0xFF would compare as -1.
    return !data.isEmpty() && uchar(data.at(0)) == 0xFF;
}

bool ReadHeaderMemory::hasRegion(Device* device)
{
    if (device->memoryBlock(ExternalMemory))
        return true;
    qCWarning(lcLink, "The meter reported no external memory block; recordings cannot be read.");
    return false;
}

bool ReadHeaderMemory::resumesAtSectorGap(Device*)
{
    return true;
}

unsigned long ReadHeaderMemory::progressBound(Device* device)
{
    // Relaxed order is enough for a lone number that vouches for no other data. A bound at or
    // below the start address, such as 0, falls back to the region's end.
    const uint32_t bound = m_endBound.load(std::memory_order_relaxed);
    return bound > startAddress() ? bound : memoryRegionEnd(device);
}

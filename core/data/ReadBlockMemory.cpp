// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadBlockMemory.h"

#include "LinkLogging.h"

// Describes one memory block to ReadMemory, which asks for the region, the sector layout and the
// end of the data. The answers come from the copied block, not from the caller's pointer. A null
// block is accepted here and gives start address 0; hasRegion() then reports it.
ReadBlockMemory::ReadBlockMemory(const MemoryBlock* block, Device::MemoryType memoryType,
                                 QObject* parent)
    : ReadMemory(block ? block->address : 0, memoryType, parent),
      m_block(block ? *block : MemoryBlock{}), m_hasBlock(block != nullptr)
{
}

unsigned long ReadBlockMemory::memoryRegionStart(Device*)
{
    return m_block.address;
}

unsigned long ReadBlockMemory::memoryRegionEnd(Device*)
{
    // The first address after the block, kept to 32 bits.
    return uint32_t(m_block.address + m_block.size);
}

unsigned long ReadBlockMemory::memorySectorSize(Device*)
{
    return 65536;
}

unsigned int ReadBlockMemory::memoryWriteChunkSize(Device*)
{
    return 1;
}

unsigned int ReadBlockMemory::memorySectorStartSkip(Device*)
{
    return 0;
}

bool ReadBlockMemory::isEndOfData(Device*, const Response*, unsigned int position,
                                  unsigned int first)
{
    // The block is complete when the bytes gathered so far, and those of this reply before
    // `position`, cover its size.
    const uint64_t bytes = uint64_t(dataSize()) + position - first;
    // With size 256, one byte per address, 240 bytes gathered and first 0, this holds at position
    // 16 and at no other.
    return bytes * m_block.bytesPerAddress == m_block.size;
}

bool ReadBlockMemory::hasRegion(Device*)
{
    if (!m_hasBlock)
        qCWarning(lcLink, "Memory block to read is missing from the device's memory map.");
    return m_hasBlock;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "MemoryBlock.h"
#include "ReadMemory.h"

// Reads one whole block of the meter's memory map, byte for byte. The block is copied when the
// read is made, so a new handshake that rebuilds the device's memory map cannot leave this read
// pointing at a forgotten block.
class KORVANE_EXPORT ReadBlockMemory : public ReadMemory
{
    Q_OBJECT

public:
    ReadBlockMemory(const MemoryBlock* block, Device::MemoryType memoryType,
                    QObject* parent = nullptr);

    const MemoryBlock* block() const { return m_hasBlock ? &m_block : nullptr; }

protected:
    unsigned long memoryRegionStart(Device* device) override;
    unsigned long memoryRegionEnd(Device* device) override;
    unsigned long memorySectorSize(Device* device) override;
    unsigned int memoryWriteChunkSize(Device* device) override;
    unsigned int memorySectorStartSkip(Device* device) override;
    bool isEndOfData(Device* device, const Response* response, unsigned int position,
                     unsigned int first) override;
    bool hasRegion(Device* device) override;

private:
    MemoryBlock m_block;
    bool m_hasBlock;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "ReadMemory.h"

// Reads one recording out of the external memory: from its header marker up to the next 0xFF,
// skipping the bookkeeping bytes the meter keeps at the start of each 64 KiB sector (one byte,
// then a repeat of the recording's 7-byte header when the recording continues into the sector).
class KORVANE_EXPORT ReadHeaderMemory : public ReadMemory
{
    Q_OBJECT

public:
    ReadHeaderMemory(unsigned long startAddress, Device::MemoryType memoryType,
                     QObject* parent = nullptr);

    // Where the recording ends at the latest: the start of the next recording in the same area of
    // memory, or the area's end (the catalogue knows both). 0: not known, the memory's end.
    void setEndBound(unsigned long address) { m_endBound = uint32_t(address); }
    unsigned long endBound() const { return m_endBound; }

protected:
    unsigned long memoryRegionStart(Device* device) override;
    unsigned long memoryRegionEnd(Device* device) override;
    unsigned long memorySectorSize(Device* device) override;
    unsigned int memorySectorStartSkip(Device* device) override;
    bool isEndOfData(Device* device, const Response* response, unsigned int position,
                     unsigned int first) override;
    bool isDataValid(Device* device, QByteArray data) override;
    bool hasRegion(Device* device) override;
    bool resumesAtSectorGap(Device* device) override;
    unsigned long progressBound(Device* device) override;

private:
    std::atomic<uint32_t> m_endBound{0};
};

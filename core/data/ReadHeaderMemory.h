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
};

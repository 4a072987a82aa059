// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "ReadHeaderMemory.h"

// Reads a field recording: the meter writes 4-byte readings, so a 0xFF in the last 4 bytes of a
// sector is padding, not the end.
class KORVANE_EXPORT ReadFieldMemory : public ReadHeaderMemory
{
    Q_OBJECT

public:
    ReadFieldMemory(unsigned long startAddress, QObject* parent = nullptr);

protected:
    unsigned int memoryWriteChunkSize(Device* device) override;
};

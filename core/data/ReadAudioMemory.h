// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "ReadHeaderMemory.h"

// Reads a audio recording: the meter writes single samples, so only a 0xFF in the last byte of a
// sector is not the end.
class KORVANE_EXPORT ReadAudioMemory : public ReadHeaderMemory
{
    Q_OBJECT

public:
    ReadAudioMemory(unsigned long startAddress, QObject* parent = nullptr);

protected:
    unsigned int memoryWriteChunkSize(Device* device) override;
};

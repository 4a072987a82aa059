// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DeviceID.h"
#include "ReadBlockMemory.h"

// Reads the user-ID block and hands the identity record to a DeviceID before announcing it.
class KORVANE_EXPORT ReadDeviceIDMemory : public ReadBlockMemory
{
    Q_OBJECT

public:
    ReadDeviceIDMemory(DeviceID* deviceID, MemoryBlock* block, QObject* parent = nullptr);

    DeviceID* deviceID() const { return m_deviceID; }

protected:
    void onDataReceived(Device* device, QByteArray data) override;

private:
    DeviceID* m_deviceID;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadDeviceIDMemory.h"

// Gives the received bytes to the DeviceID, if there is one, before the base class handles them;
// the order matters to whoever the base informs.
ReadDeviceIDMemory::ReadDeviceIDMemory(DeviceID* deviceID, MemoryBlock* block, QObject* parent)
    : ReadBlockMemory(block, Device::FLASH, parent), m_deviceID(deviceID)
{
}

void ReadDeviceIDMemory::onDataReceived(Device* device, QByteArray data)
{
    if (m_deviceID)
        m_deviceID->setDeviceID(data);
    ReadBlockMemory::onDataReceived(device, data);
}

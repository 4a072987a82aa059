// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DeviceFamily.h"
#include "MemoryRegion.h"
#include "Message.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(std::vector<MemoryRegion>)

// The bootloader query (command 2), the first message of every handshake. Its reply gives the
// family, the transfer size, up to six memory regions and whether the extended query is answered;
// read() stores them and sets up the device's details and memory blocks from them.
class KORVANE_EXPORT BootloaderInfo : public Message
{
    Q_OBJECT
    Q_PROPERTY(
        std::vector<MemoryRegion> memoryRegions READ memoryRegions NOTIFY memoryRegionsChanged)
    Q_PROPERTY(DeviceFamily deviceFamily READ deviceFamily NOTIFY deviceFamilyChanged)
    Q_PROPERTY(uchar versionFlag READ versionFlag NOTIFY versionFlagChanged)

public:
    // The version flag that says the bootloader also answers the extended query (command 12).
    static constexpr uchar ExtendedQueryFlag = 0xA5;
    static constexpr int RegionCount = 6;

    explicit BootloaderInfo(QObject* parent = nullptr);

    std::vector<MemoryRegion> memoryRegions() const { return m_memoryRegions; }
    DeviceFamily deviceFamily() const { return m_deviceFamily; }
    uchar versionFlag() const { return m_versionFlag; }

    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void memoryRegionsChanged(std::vector<MemoryRegion> newMemoryRegions);
    void deviceFamilyChanged(uchar newDeviceFamily);
    void versionFlagChanged(uchar newVersionFlag);

private:
    // The RegionCount records starting at regions.
    void setMemoryRegions(const MemoryRegion* regions);
    void setDeviceFamily(DeviceFamily deviceFamily);
    void setVersionFlag(uchar versionFlag);

    void setupDeviceDetails(const Response* response, Device* device);
    void setupDeviceMemoryRegions(Device* device);
    void addMemoryBlock(Device* device, const MemoryRegion* region, uchar bytesPerAddress);

    std::vector<MemoryRegion> m_memoryRegions;
    DeviceFamily m_deviceFamily = UnknownFamily;
    uchar m_versionFlag = 0;
};

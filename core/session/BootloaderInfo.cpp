// SPDX-License-Identifier: GPL-3.0-or-later
#include "BootloaderInfo.h"

#include "Device.h"
#include "LinkLogging.h"
#include "MemoryBlock.h"
#include "Response.h"

#include <algorithm>

namespace {

// The bootloader query reply:
//   @0       command code 2
//   @1       bytes per packet: the most data bytes one memory-read reply carries
//   @2       family code
//   @3..56   six region records of 9 bytes: @+0 type, @+1..4 address, @+5..8 size (little-endian)
//   @57      version flag; 0xA5 means the extended query is answered
//   @58..63  not used
constexpr int BytesPerPacketOffset = 1;
constexpr int FamilyOffset = 2;
constexpr int RegionsOffset = 3;
constexpr int RegionSize = 9;
constexpr int VersionFlagOffset = 57;

constexpr uint8_t EndOfRegions = 255;

static_assert(RegionsOffset + BootloaderInfo::RegionCount * RegionSize == VersionFlagOffset,
              "the region records end where the version flag begins");
static_assert(VersionFlagOffset < Response::Size, "the reply fits in one report");

} // namespace

BootloaderInfo::BootloaderInfo(QObject* parent) : Message(2, true, parent)
{
    qRegisterMetaType<std::vector<MemoryRegion>>("std::vector<MemoryRegion>");
    qRegisterMetaType<DeviceFamily>("DeviceFamily");
}

Message::ErrorCode BootloaderInfo::read(const Response* response, Device* device)
{
    const ErrorCode result = Message::read(response, device);
    if (result != Success)
        return result;

    setVersionFlag(response->byte(VersionFlagOffset));
    setDeviceFamily(DeviceFamily(response->byte(FamilyOffset)));

    // Decoded field by field rather than copied, so the records do not depend on the host's
    // byte order.
    MemoryRegion regions[RegionCount];
    for (int i = 0; i < RegionCount; ++i) {
        const int offset = RegionsOffset + i * RegionSize;
        regions[i].type = response->byte(offset);
        regions[i].address = response->uint32(offset + 1);
        regions[i].size = response->uint32(offset + 5);
    }
    setMemoryRegions(regions);

    setupDeviceDetails(response, device);
    setupDeviceMemoryRegions(device);
    return Success;
}

void BootloaderInfo::setMemoryRegions(const MemoryRegion* regions)
{
    m_memoryRegions.assign(regions, regions + RegionCount);
    emit memoryRegionsChanged(m_memoryRegions);
}

void BootloaderInfo::setDeviceFamily(DeviceFamily deviceFamily)
{
    m_deviceFamily = deviceFamily;
    emit deviceFamilyChanged(uchar(deviceFamily));
}

void BootloaderInfo::setVersionFlag(uchar versionFlag)
{
    m_versionFlag = versionFlag;
    emit versionFlagChanged(versionFlag);
}

void BootloaderInfo::setupDeviceDetails(const Response* response, Device* device)
{
    device->setFamily(m_deviceFamily);

    DeviceInformation* details = device->details();
    details->bytesPerPacket = response->byte(BytesPerPacketOffset);

    // The EEPROM sizes never change; the configuration sizes change only for family 2 and are
    // otherwise left as they were (an earlier family-2 meter's values stay).
    switch (m_deviceFamily) {
    case Family2:
        details->flashBytesPerWord = 4;
        details->flashBytesPerAddress = 2;
        details->configBytesPerWord = 4;
        details->configBytesPerAddress = 2;
        break;
    case Family3:
        details->flashBytesPerWord = 4;
        details->flashBytesPerAddress = 1;
        break;
    case Family4:
        details->flashBytesPerWord = 2;
        details->flashBytesPerAddress = 2;
        break;
    default:
        details->flashBytesPerWord = 2;
        details->flashBytesPerAddress = 1;
        break;
    }
}

void BootloaderInfo::setupDeviceMemoryRegions(Device* device)
{
    device->clearMemoryBlocks();
    const DeviceInformation* details = device->details();

    for (const MemoryRegion& record : m_memoryRegions) {
        MemoryRegion region = record;
        // The record is packed: read its size by value, never through a reference to it.
        const uint32_t size = region.size;
        region.size = std::min<uint32_t>(size, MemoryBlock::MaximumSize);

        switch (region.type) {
        case ProgramMemory:
        case UserIdMemory:
            addMemoryBlock(device, &region, details->flashBytesPerAddress);
            break;
        case EepromMemory:
        case ExternalMemory:
            addMemoryBlock(device, &region, details->eepromBytesPerAddress);
            break;
        case ConfigMemory:
            addMemoryBlock(device, &region, details->configBytesPerAddress);
            break;
        case EndOfRegions:
            return;
        default:
            qCWarning(lcLink, "Unknown memory region type %d", int(region.type));
            return;
        }
    }
}

void BootloaderInfo::addMemoryBlock(Device* device, const MemoryRegion* region,
                                    uchar bytesPerAddress)
{
    MemoryBlock block;
    block.type = MemoryBlockType(region->type);
    block.address = region->address;
    block.size = region->size;
    block.bytesPerAddress = bytesPerAddress;
    device->addMemoryBlock(block);
}

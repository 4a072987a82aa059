// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadMemory.h"

#include "LinkLogging.h"
#include "Request.h"
#include "Response.h"

#include <algorithm>

ReadMemory::ReadMemory(unsigned long startAddress, Device::MemoryType memoryType, QObject* parent)
    : Message(7, true, parent), m_startAddress(uint32_t(startAddress)),
      m_readAddress(uint32_t(startAddress)), m_memoryType(memoryType)
{
}

ReadMemory::ReadMemory(Device::MemoryType memoryType, QObject* parent)
    : ReadMemory(0, memoryType, parent)
{
}

void ReadMemory::resumeFrom(const QByteArray& data, unsigned long address)
{
    m_data = data;
    m_readAddress = uint32_t(address);
    m_sectorGap = 0;
    m_covered = m_readAddress > m_startAddress ? m_readAddress - m_startAddress : 0;
}

// --- rules -----------------------------------------------------------------------------------

unsigned long ReadMemory::boundedReadAddress(Device* device, unsigned long address)
{
    const uint32_t start = uint32_t(memoryRegionStart(device));
    const uint32_t end = uint32_t(memoryRegionEnd(device));
    const uint32_t a = uint32_t(address);
    return (a < start || a > end) ? start : a;
}

unsigned int ReadMemory::requestedPacketSize(Device* device, unsigned long address)
{
    const uint32_t remaining = uint32_t(memoryRegionEnd(device)) - uint32_t(address);
    const uint64_t wanted = uint64_t(memoryAddressSize(device)) * remaining;
    const unsigned int cap = device->details()->bytesPerPacket;
    return wanted < cap ? unsigned(wanted) : cap;
}

unsigned int ReadMemory::memorySectorStartSkip(Device*)
{
    return 1;
}

void ReadMemory::onDataReceived(Device* device, QByteArray data)
{
    emit dataReceived(device, data);
}

bool ReadMemory::isDataValid(Device*, QByteArray)
{
    return true;
}

bool ReadMemory::hasRegion(Device*)
{
    return true;
}

bool ReadMemory::resumesAtSectorGap(Device*)
{
    return false;
}

unsigned long ReadMemory::progressBound(Device* device)
{
    return memoryRegionEnd(device);
}

// --- helpers (unsigned 32-bit arithmetic; the sector size is a power of two) -------------------

unsigned int ReadMemory::memoryAddressSize(Device* device)
{
    const DeviceInformation* details = device->details();
    switch (m_memoryType) {
    case Device::FLASH:
        return details->flashBytesPerAddress;
    case Device::EEPROM:
        return details->eepromBytesPerAddress;
    case Device::CONFIG:
        return details->configBytesPerAddress;
    }
    qCWarning(lcLink, "Unknown memory type 0x%x", unsigned(m_memoryType));
    return 0;
}

bool ReadMemory::isStartOfSector(Device* device, unsigned long address)
{
    const uint32_t s = uint32_t(memorySectorSize(device));
    return (uint32_t(address) & (s - 1)) == 0;
}

bool ReadMemory::isWithinStartOfSector(Device* device, unsigned long address)
{
    const uint32_t s = uint32_t(memorySectorSize(device));
    return s != 0 && (uint32_t(address) - uint32_t(memoryRegionStart(device))) % s < 2;
}

bool ReadMemory::isWithinEndOfSector(Device* device, unsigned long address)
{
    const uint32_t s = uint32_t(memorySectorSize(device));
    const uint32_t w = memoryWriteChunkSize(device);
    return s != 0 && (uint32_t(address) - uint32_t(memoryRegionStart(device))) % s >= s - w;
}

unsigned long ReadMemory::sectorStartAddress(Device* device, unsigned long address)
{
    const uint32_t s = uint32_t(memorySectorSize(device));
    return uint32_t(address) & ~(s - 1);
}

unsigned long ReadMemory::nextSectorStartAddress(Device* device, unsigned long address)
{
    const uint32_t s = uint32_t(memorySectorSize(device));
    return uint32_t((uint32_t(address) & ~(s - 1)) + s);
}

// --- exchange --------------------------------------------------------------------------------

Message::ErrorCode ReadMemory::write(Request* request, Device* device)
{
    const ErrorCode base = Message::write(request, device);
    if (base != Success)
        return base;
    // A read that cannot work (no region to read, or no byte size for its memory type) ends here,
    // reported once through sendFailed, instead of queueing itself without end.
    if (!hasRegion(device) || memoryAddressSize(device) == 0)
        return Failed;
    if (m_cancelled.load())
        return Failed;
    request->setUInt32(2, m_readAddress);
    request->setByte(6, uint8_t(requestedPacketSize(device, m_readAddress)));
    return Success;
}

Message::ErrorCode ReadMemory::read(const Response* response, Device* device)
{
    const ErrorCode base = Message::read(response, device);
    if (base != Success)
        return base;
    if (m_cancelled.load())
        return Failed; // the reply is dropped: sent again, the read asks for it anew
    const bool more = copyData(device, response, &m_data);
    if (more && isDataValid(device, m_data)) {
        reportProgress(device, false);
        device->send(this);
        return Success;
    }
    reportProgress(device, true);
    onDataReceived(device, m_data);
    return Success;
}

void ReadMemory::reportProgress(Device* device, bool finished)
{
    const int interval = m_progressIntervalMs.load(std::memory_order_relaxed);
    if (interval < 0)
        return;
    // A report only a few times a second, and a clock read only every few exchanges: a few
    // exchanges (milliseconds on a real link) are nothing against the interval, while a clock
    // read on every exchange is a measurable share of the time an exchange takes with a fast
    // meter.
    if (!finished && interval > 0 && m_progressClock.isValid()) {
        if (++m_exchangesSinceClockRead < ExchangesPerClockRead)
            return;
        m_exchangesSinceClockRead = 0;
        if (m_progressClock.elapsed() < interval)
            return;
    }
    m_progressClock.start();
    m_exchangesSinceClockRead = 0;
    const qint64 bytesPerAddress = memoryAddressSize(device);
    const qint64 done = qint64(m_covered) * bytesPerAddress;
    if (finished) {
        emit progress(done, done);
        return;
    }
    const uint32_t bound = uint32_t(progressBound(device));
    const qint64 span = bound > m_startAddress ? qint64(bound - m_startAddress) : 0;
    emit progress(done, qMax(done, span * bytesPerAddress));
}

bool ReadMemory::copyData(Device* device, const Response* response, QByteArray* data)
{
    const uint32_t replyAddress = response->uint32(1);
    const uint32_t replyLength = response->byte(5);
    const uint32_t bytesPerAddress = memoryAddressSize(device);
    const uint32_t sector = uint32_t(memorySectorSize(device));
    const uint32_t chunk = memoryWriteChunkSize(device);
    const uint32_t regionStart = uint32_t(memoryRegionStart(device));

    bool more = true;
    uint32_t next = m_startAddress;
    if (bytesPerAddress == 0 || sector == 0) {
        // Nothing can be placed without a byte size; the read ends where it began.
        m_readAddress = uint32_t(boundedReadAddress(device, next));
        return false;
    }

    uint32_t first = DataFieldSize - replyLength; // a length above 58 wraps: nothing is copied
    if (isStartOfSector(device, replyAddress))
        first += memorySectorStartSkip(device);

    uint32_t p = first;
    uint32_t gap = 0;
    while (p < DataFieldSize) {
        const uint32_t a = replyAddress + p / bytesPerAddress;
        if (isEndOfData(device, response, p, first)) {
            more = false;
            next = a;
            const uint32_t offset = (a - regionStart) % sector;
            if (offset < 2) {
                more = true;
                next = a & ~(sector - 1);
            }
            if (offset >= sector - chunk) {
                more = true;
                next = (a & ~(sector - 1)) + sector;
                gap = a;
            }
            break;
        }
        ++p;
        next = a + 1;
    }
    if (p > first && first < DataFieldSize) {
        data->append(reinterpret_cast<const char*>(response->bytes + DataFieldOffset + first),
                     int(p - first));
    }

    // Progress counts the addresses covered, never past the region's end.
    const uint32_t reach = std::min(next, uint32_t(memoryRegionEnd(device)));
    if (reach > m_startAddress && reach - m_startAddress > m_covered)
        m_covered = reach - m_startAddress;
    m_readAddress = uint32_t(boundedReadAddress(device, next));
    if (!more) {
        if (p == first && m_sectorGap != 0 && resumesAtSectorGap(device)) {
            // The jump over the end of the last sector led to nothing yet: next time, look at
            // the skipped bytes again, in case the meter writes a reading there after all.
            m_readAddress = m_sectorGap;
        }
        m_sectorGap = 0;
    } else if (gap != 0) {
        m_sectorGap = gap;
    } else if (p > first) {
        m_sectorGap = 0;
    }
    return more && m_readAddress != m_startAddress;
}

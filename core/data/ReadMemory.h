// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Device.h"
#include "Message.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>

// A read of the meter's memory with command 7. One request asks for the bytes at one address;
// one reply carries at most 58 of them. After each reply the read decides whether it has reached
// its end and, if not, queues itself again with the next address; when done it delivers all
// bytes in one dataReceived().
//
// Request:  @2..5 read address (LE)  @6 requested length in bytes
// Reply:    @1..4 reply address A (LE)  @5 reply length L  @6..63 58-byte data field whose last
//           L bytes (field positions 58-L .. 57) hold the data; position p stands for address
//           A + p / bytesPerAddress.
class KORVANE_EXPORT ReadMemory : public Message
{
    Q_OBJECT

public:
    static constexpr unsigned int DataFieldOffset = 6;
    static constexpr unsigned int DataFieldSize = 58;
    // How often, at most, a read tells of its progress while it goes on.
    static constexpr int DefaultProgressIntervalMs = 250;

    ReadMemory(unsigned long startAddress, Device::MemoryType memoryType,
               QObject* parent = nullptr);
    ReadMemory(Device::MemoryType memoryType, QObject* parent = nullptr);

    unsigned long startAddress() const { return m_startAddress; }
    Device::MemoryType memoryType() const { return m_memoryType; }

    // progress() at most once per interval while the read goes on, and once when it ends;
    // a negative interval turns the reports off. Set it while the read is not queued.
    void setProgressInterval(int milliseconds) { m_progressIntervalMs = milliseconds; }
    int progressInterval() const { return m_progressIntervalMs; }

    // Asks the read to end at its next exchange: the reply in transfer (or the request, if the
    // read is still queued) ends it with Failed, through sendFailed or receiveFailed like a read
    // that fails at the link, and nothing of that reply is kept. Any thread. Sent again after
    // setCancelled(false), the read resumes where it stood.
    void setCancelled(bool cancelled) { m_cancelled.store(cancelled); }
    bool isCancelled() const { return m_cancelled.load(); }

    // Where a finished read stopped: the address the next sending asks for first (for a recording,
    // the first byte the meter has not written yet).
    unsigned long nextAddress() const { return m_readAddress; }
    // Makes this read go on from one that finished earlier, perhaps in another run of the program:
    // data is everything that read delivered and address its nextAddress(). Sent, the read asks
    // at that address and delivers data followed by what it finds there, as the earlier read would
    // had it been sent again. Set it while the read is not queued.
    void resumeFrom(const QByteArray& data, unsigned long address);

public slots:
    Message::ErrorCode write(Request* request, Device* device) override;
    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void dataReceived(Device* device, QByteArray data);
    // How far the read has come: bytes of memory covered since its start against the bytes it is
    // expected to cover (progressBound()). Emitted on the device's worker thread. bytesRead never
    // falls within one read and never passes bytesExpected; the report at the read's end (just
    // before dataReceived) has the two equal.
    void progress(qint64 bytesRead, qint64 bytesExpected);

protected:
    virtual unsigned long boundedReadAddress(Device* device, unsigned long address);
    virtual unsigned int requestedPacketSize(Device* device, unsigned long address);
    virtual unsigned long memoryRegionStart(Device* device) = 0;
    virtual unsigned long memoryRegionEnd(Device* device) = 0;
    virtual unsigned long memorySectorSize(Device* device) = 0;
    virtual unsigned int memoryWriteChunkSize(Device* device) = 0;
    virtual unsigned int memorySectorStartSkip(Device* device);
    virtual bool isEndOfData(Device* device, const Response* response, unsigned int position,
                             unsigned int first) = 0;
    virtual void onDataReceived(Device* device, QByteArray data);
    virtual bool isDataValid(Device* device, QByteArray data);

    // The region this read works in is missing from the device's memory map (or otherwise
    // unusable); write() then refuses to send. Default: always usable.
    virtual bool hasRegion(Device* device);

    // Whether a read that jumped over the 0xFF bytes at a sector's end, and found nothing at the
    // start of the next sector, resumes at those bytes next time. A recording the meter is still
    // writing may yet put a reading there. Default: no.
    virtual bool resumesAtSectorGap(Device* device);

    // The address where the read is expected to end at the latest, for progress(). Default: the
    // region's end.
    virtual unsigned long progressBound(Device* device);

    unsigned long readAddress() const { return m_readAddress; }
    QByteArray data() const { return m_data; }
    int dataSize() const { return m_data.size(); }

    // Bytes per device address for this read's memory type; 0 (with a warning) for an unknown type.
    unsigned int memoryAddressSize(Device* device);
    bool isStartOfSector(Device* device, unsigned long address);
    bool isWithinStartOfSector(Device* device, unsigned long address);
    bool isWithinEndOfSector(Device* device, unsigned long address);
    unsigned long sectorStartAddress(Device* device, unsigned long address);
    unsigned long nextSectorStartAddress(Device* device, unsigned long address);

private:
    bool copyData(Device* device, const Response* response, QByteArray* data);
    void reportProgress(Device* device, bool finished);

    uint32_t m_startAddress;
    uint32_t m_readAddress;
    uint32_t m_sectorGap = 0; // where the last jump to the next sector began; 0: none
    Device::MemoryType m_memoryType;
    QByteArray m_data;
    // Addresses covered so far (the furthest point reached, counted from the start): the next
    // address can step back a little at a sector start, and wraps to the region start at its end.
    uint32_t m_covered = 0;
    std::atomic<int> m_progressIntervalMs{DefaultProgressIntervalMs};
    std::atomic<bool> m_cancelled{false};
    QElapsedTimer m_progressClock; // since the last progress report; worker thread only
    static constexpr int ExchangesPerClockRead = 8;
    int m_exchangesSinceClockRead = 0; // worker thread only
};

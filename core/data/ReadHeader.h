// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"

class DataEntry;

// One step of the walk over the meter's recordings, command 13.
// Request: @2..5 absolute address (LE)  @6 length: min(eepromBytesPerAddress x (0xF0400000 -
//          address), bytesPerPacket)
// Reply:   @1..4 continuation address (LE)  @5 length, not used  @6 kind: 0 nothing here,
//          1 field recording, 2 audio recording  @7..10 entry address (BIG-endian)
//          @11..16 entry time stamp (DeviceDateTime)
class KORVANE_EXPORT ReadHeader : public Message
{
    Q_OBJECT

public:
    static constexpr uint32_t ExternalMemoryStart = 0xF0000000;
    static constexpr uint32_t ExternalMemoryEnd = 0xF0400000;
    // The worker's pause after a reply with an empty slot: the meter is still busy there.
    static constexpr int BusySlotPauseMs = 10;

    explicit ReadHeader(QObject* parent = nullptr);
    ReadHeader(unsigned long relativeAddress, QObject* parent = nullptr);

    unsigned long absoluteAddress() const { return m_address; }

    // The pause after an empty slot (BusySlotPauseMs unless set). A session replayed from bytes
    // (the fuzz targets) has no meter to wait for and sets 0.
    int busySlotPauseMs() const { return m_busySlotPauseMs; }
    void setBusySlotPauseMs(int milliseconds) { m_busySlotPauseMs = milliseconds; }

    Message::ErrorCode write(Request* request, Device* device) override;
    Message::ErrorCode read(const Response* response, Device* device) override;

public slots:
    void setAbsoluteAddress(ulong absoluteAddress);
    void setRelativeAddress(ulong relativeAddress);

signals:
    void dataEntryRead(DataEntry* newDataEntry);

private slots:
    DataEntry* readDataEntry(const Response* response, Device* device);

private:
    uint32_t m_address;
    int m_busySlotPauseMs = BusySlotPauseMs;
};

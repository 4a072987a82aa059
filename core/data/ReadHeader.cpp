// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadHeader.h"

#include "AudioDataEntry.h"
#include "DateTimeConverter.h"
#include "Device.h"
#include "FieldDataEntry.h"
#include "Request.h"
#include "Response.h"

#include <QThread>

// A header reply: @1 the address where the walk goes on (read by the catalogue), @6 the kind,
// @7 the recording's address, @11 its start stamp.
namespace {
constexpr int KindOffset = 6;
constexpr int EntryAddressOffset = 7;
constexpr int StampOffset = 11;
} // namespace

ReadHeader::ReadHeader(QObject* parent) : ReadHeader(0, parent) {}

// A relative address counts from the start of external memory: 0x10000 becomes 0xF0010000.
ReadHeader::ReadHeader(unsigned long relativeAddress, QObject* parent)
    : Message(13, true, parent), m_address(uint32_t(relativeAddress + ExternalMemoryStart))
{
}

void ReadHeader::setAbsoluteAddress(ulong absoluteAddress)
{
    m_address = uint32_t(absoluteAddress);
}

void ReadHeader::setRelativeAddress(ulong relativeAddress)
{
    m_address = uint32_t(relativeAddress + ExternalMemoryStart);
}

// The base class goes first, and its error ends the step before the address and length are set.
Message::ErrorCode ReadHeader::write(Request* request, Device* device)
{
    const ErrorCode base = Message::write(request, device);
    if (base != Success)
        return base;
    const DeviceInformation* details = device->details();
    // The product is formed in 64 bits so that it cannot overflow before it is compared with the
    // packet size. At address 0xF03FFFF0 and one byte per address, 16 bytes are left.
    const uint64_t wanted =
        uint64_t(details->eepromBytesPerAddress) * uint32_t(ExternalMemoryEnd - m_address);
    request->setUInt32(2, m_address);
    request->setByte(6,
                     uint8_t(wanted < details->bytesPerPacket ? wanted : details->bytesPerPacket));
    return Success;
}

// An empty slot and an unknown kind both count as success without a signal, so a caller cannot
// tell from the return value whether an entry was found.
Message::ErrorCode ReadHeader::read(const Response* response, Device* device)
{
    const ErrorCode base = Message::read(response, device);
    if (base != Success)
        return base;
    if (response->byte(KindOffset) == 0) {
        // The sleep blocks the thread that runs read(); a pause of 0 skips it.
        if (m_busySlotPauseMs > 0)
            QThread::msleep(ulong(m_busySlotPauseMs)); // an empty slot: give the meter a moment
        return Success;
    }
    // The entry has no parent and no pointer to it is kept here, so the receiver has to take
    // ownership.
    if (DataEntry* entry = readDataEntry(response, device))
        emit dataEntryRead(entry);
    return Success;
}

DataEntry* ReadHeader::readDataEntry(const Response* response, Device* device)
{
    const DeviceDateTime stamp = DateTimeConverter::fromBytes(response->bytes + StampOffset);
    const QDateTime dateTime = DateTimeConverter::fromDevice(&stamp);
    // The highest byte comes first here: F0 01 00 00 is 0xF0010000.
    const uint32_t address = response->uint32BigEndian(EntryAddressOffset);

    DataEntry* entry = nullptr;
    switch (response->byte(KindOffset)) {
    case DataEntry::Field:
        entry = new FieldDataEntry(dateTime, address, device->isPublic(), nullptr);
        break;
    case DataEntry::Audio:
        entry = new AudioDataEntry(dateTime, address, nullptr);
        break;
    default:
        return nullptr;
    }
    // The entry lives where the session's owner uses it (normally the GUI thread).
    QObject* owner = device->parent() ? device->parent() : device;
    // Qt moves an object only from the thread it lives in and only when it has no parent, which is
    // why the entries are made with a null parent and moved before they are announced.
    entry->moveToThread(owner->thread());
    return entry;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterProbe.h"

#include "BootloaderInfo.h"
#include "DeviceID.h"
#include "HidLogging.h"
#include "HidTransport.h"
#include "ReadDeviceIDMemory.h"

MeterProbe::MeterProbe(HidTransport* transport) : TransportDevice(transport)
{
    // A meter that does not answer is given up on quickly: the probe runs while a person waits
    // for the list of meters.
    setCommunicationTimeout(200);
}

MeterProbe::~MeterProbe() = default;

bool MeterProbe::identify(AttachedMeter* meter)
{
    // Has to come first: memoryBlock() below looks up what this query learned about the meter.
    BootloaderInfo query;
    if (sendReceivePacket(&query) != Success) {
        qCDebug(lcHid, "The meter at %s did not answer the bootloader query",
                meter->path.constData());
        return false;
    }
    MemoryBlock* userId = memoryBlock(UserIdMemory);
    if (!userId) {
        qCWarning(lcHid,
                  "The meter at %s reported no user ID memory block; it cannot be "
                  "identified.",
                  meter->path.constData());
        return false;
    }
    DeviceID id;
    ReadDeviceIDMemory read(&id, userId);
    bool done = false;
    QObject::connect(
        &read, &ReadMemory::dataReceived, &read, [&done] { done = true; }, Qt::DirectConnection);
    // The read queues itself again until the block is complete; nothing else is queued here.
    sendImmediate(&read);
    ErrorCode result = Success;
    // Each sendReceivePacket may queue the next part of the read, so the loop ends when the queue
    // is empty or at the first error.
    while (Message* message = takePendingPacket()) {
        result = sendReceivePacket(message);
        if (result != Success)
            break;
    }
    // An emptied queue with Success does not prove a complete block; only dataReceived, which sets
    // done, does.
    if (result != Success || !done) {
        qCDebug(lcHid, "The meter at %s did not hand over its identity", meter->path.constData());
        return false;
    }
    // Written only after both exchanges succeeded, so a failed probe leaves the caller's entry as
    // it was.
    meter->identified = true;
    meter->barcode = id.barcode();
    meter->databaseID = id.databaseID();
    meter->hardwareVersion = id.hardwareVersion();
    meter->identity = id.id();
    return true;
}

bool MeterProbe::availableRaw()
{
    return transport()->isOpen();
}

Device::ErrorCode MeterProbe::connectRaw()
{
    return transport()->isOpen() ? Success : NotConnected;
}

Device::ErrorCode MeterProbe::performHandshake()
{
    return Success;
}

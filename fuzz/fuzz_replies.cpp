// SPDX-License-Identifier: GPL-3.0-or-later
// Every message class's reply handling, against a session in the state a handshake leaves: the
// virtual meter's memory map, then one message of a class the input picks, answered with the
// input's reports. Reads and the catalogue queue themselves again; every exchange they ask for
// is made, up to a bound.
//
// Input: @0 message class (bit 7: the meter works to the public limit), @1..4 a parameter
// (address, trigger, block), then the meter's reports, 64 bytes each. The header read's and the
// catalogue's pause after an empty slot is switched off: there is no meter to wait for, and zero
// bytes are what fuzzing makes most.

#include "FuzzDevice.h"
#include "FuzzInput.h"

#include "BootloaderInfo.h"
#include "DataEntry.h"
#include "DelayedMessage.h"
#include "DeviceStatus.h"
#include "Erase.h"
#include "ExtendedInfo.h"
#include "FetchDataEntries.h"
#include "LockConfig.h"
#include "ReadAudioMemory.h"
#include "ReadBlockMemory.h"
#include "ReadDeviceIDMemory.h"
#include "ReadFieldMemory.h"
#include "ReadHeader.h"
#include "ReadIsPublic.h"
#include "ReadTime.h"
#include "Reset.h"
#include "UpdateTime.h"
#include "UserTrigger.h"

#include <memory>

namespace {

constexpr int MaxExchanges = 2000;

std::unique_ptr<Message> messageFor(int kind, uint32_t parameter, FuzzDevice* device)
{
    switch (kind) {
    case 0:
        return std::make_unique<BootloaderInfo>();
    case 1:
        return std::make_unique<ExtendedInfo>();
    case 2:
        return std::make_unique<ReadIsPublic>();
    case 3:
        return std::make_unique<UpdateTime>();
    case 4:
        return std::make_unique<ReadTime>();
    case 5:
        return std::make_unique<DeviceStatus>();
    case 6:
        return std::make_unique<UserTrigger>(parameter);
    case 7:
        return std::make_unique<LockConfig>(parameter & 1);
    case 8:
        return std::make_unique<Reset>();
    case 9:
        return std::make_unique<Erase>();
    case 10: {
        // Any block of the map (or one it lacks), with any memory type (0 is none of the three).
        const auto type = MemoryBlockType(parameter % 6);
        return std::make_unique<ReadBlockMemory>(device->memoryBlock(type),
                                                 Device::MemoryType((parameter >> 8) % 5));
    }
    case 11:
        return std::make_unique<ReadDeviceIDMemory>(device->deviceID(),
                                                    device->memoryBlock(UserIdMemory));
    case 12:
        return std::make_unique<ReadFieldMemory>(parameter);
    case 13:
        return std::make_unique<ReadAudioMemory>(parameter);
    case 14: {
        auto headerRead = std::make_unique<ReadHeader>(parameter);
        headerRead->setBusySlotPauseMs(0);
        return headerRead;
    }
    case 15: {
        auto catalogue = std::make_unique<FetchDataEntries>();
        catalogue->setBusySlotPauseMs(0);
        return catalogue;
    }
    case 16: {
        auto delayed = std::make_unique<DelayedMessage>(0u, nullptr);
        // Wraps a status request, or nothing (a delayed message without one fails).
        if (parameter & 1)
            delayed->setMessage(new DeviceStatus(delayed.get()));
        return delayed;
    }
    default:
        return std::make_unique<Message>(char(parameter), (parameter >> 8) & 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensureQuietApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t selector = input.byte();
    const uint32_t parameter = input.uint32();
    {
        FuzzDevice device;
        FUZZ_CHECK(device.setUpLikeTheMeter(selector & 0x80));
        const int kind = (selector & 0x7F) % 18;
        device.setScript(input.rest());
        std::unique_ptr<Message> message = messageFor(kind, parameter, &device);
        if (auto* headerRead = qobject_cast<ReadHeader*>(message.get())) {
            // A header read on its own hands each entry it finds to whoever listens; here
            // nobody keeps them.
            QObject::connect(headerRead, &ReadHeader::dataEntryRead,
                             [](DataEntry* entry) { entry->deleteLater(); });
        }
        device.pump(message.get(), MaxExchanges);

        // Whatever the replies said, the memory map stays one the reads can use.
        for (MemoryBlockType type :
             {ProgramMemory, EepromMemory, ConfigMemory, UserIdMemory, ExternalMemory}) {
            if (const MemoryBlock* block = device.memoryBlock(type))
                FUZZ_CHECK(block->size <= MemoryBlock::MaximumSize);
        }
        message.reset();
    }
    drainEvents();
    return 0;
}

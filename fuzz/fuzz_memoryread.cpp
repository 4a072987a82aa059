// SPDX-License-Identifier: GPL-3.0-or-later
// The memory-read copy and end rules: a block read, a field recording read or an audio
// recording read, each fed arbitrary replies for as many exchanges as it asks for (up to a
// bound), sent once and then again as a live recording's reload is.
//
// Input: @0 kind (0..4 a block of the map, 5 field, 6 audio; bits 4..5 the block read's memory
// type), @1 bytes per packet, @2..5 the recording's start address, then the meter's reports.
//
// Checked: every request asks for no more than bytes per packet; a read delivers at most once
// per sending, and only when it stops asking; a recording read never delivers a 0xFF after
// the entry's own marker (it ends at the next one, or jumps over the sector's bookkeeping).

#include "FuzzDevice.h"
#include "FuzzInput.h"

#include "ReadAudioMemory.h"
#include "ReadBlockMemory.h"
#include "ReadFieldMemory.h"

#include <memory>

namespace {

constexpr int MaxExchanges = 1500;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ensureQuietApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t kind = input.byte();
    const uint8_t bytesPerPacket = input.byte();
    const uint32_t start = input.uint32();

    FuzzDevice device;
    FUZZ_CHECK(device.setUpLikeTheMeter());
    device.details()->bytesPerPacket = bytesPerPacket;

    std::unique_ptr<ReadMemory> read;
    bool isRecording = false;
    switch ((kind & 0x0F) % 7) {
    case 5:
        read = std::make_unique<ReadFieldMemory>(start);
        isRecording = true;
        break;
    case 6:
        read = std::make_unique<ReadAudioMemory>(start);
        isRecording = true;
        break;
    default: {
        const MemoryBlockType types[] = {ProgramMemory, EepromMemory, ConfigMemory, UserIdMemory,
                                         ExternalMemory};
        read = std::make_unique<ReadBlockMemory>(device.memoryBlock(types[(kind & 0x0F) % 5]),
                                                 Device::MemoryType(1 + (kind >> 4) % 3));
        break;
    }
    }

    QList<QByteArray> deliveries;
    QObject::connect(read.get(), &ReadMemory::dataReceived,
                     [&deliveries](Device*, QByteArray bytes) { deliveries.append(bytes); });

    const QByteArray script = input.rest();
    const int half = script.size() / 2 / FuzzDevice::ReportSize * FuzzDevice::ReportSize;
    for (const QByteArray& part : {script.left(half), script.mid(half)}) {
        device.setScript(part);
        const int before = deliveries.size();
        int exchanges = 0;
        for (Message* next = read.get(); next && exchanges < MaxExchanges;
             next = device.takePendingPacket()) {
            device.sendReceivePacket(next);
            ++exchanges;
            FUZZ_CHECK(device.lastRequest()[6] <= bytesPerPacket);
            // Delivered only by the reply after which the read asks for nothing more.
            if (deliveries.size() > before)
                FUZZ_CHECK(!device.takePendingPacket());
        }
        while (device.takePendingPacket()) {
        }
        FUZZ_CHECK(deliveries.size() <= before + 1);
    }
    if (isRecording) {
        for (const QByteArray& bytes : deliveries)
            FUZZ_CHECK(bytes.indexOf(char(0xFF), 1) < 0);
    }
    read.reset();
    drainEvents();
    return 0;
}

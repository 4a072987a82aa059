// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue walk: a catalogue sent to a session in the state a handshake leaves, answered
// with the input's header-read replies for as many exchanges as it asks for (up to a bound),
// then refreshed and walked again.
//
// Input: @0 bit 0: the meter works to the public limit; then the meter's reports, 64 bytes each.
// The walk's pause after an empty slot or a reply that does not move it on is switched off: there
// is no meter to wait for, and the zero bytes that fuzzing is fond of would make every run slow.
//
// Checked: the list is newest first with one entry per time stamp, each entry of kind field or
// audio; the flags only ever say "all headers" with both areas done; a walk that has ended asks
// for nothing more.

#include "FuzzDevice.h"
#include "FuzzInput.h"

#include "DataEntry.h"
#include "FetchDataEntries.h"

namespace {

constexpr int MaxExchanges = 3000;

void checkList(const FetchDataEntries& catalogue)
{
    const QList<QObject*> entries = catalogue.dataEntries();
    // Newest first, and within one second the higher address first: never one recording twice.
    QPair<qint64, qint64> previous;
    for (int i = 0; i < entries.size(); ++i) {
        const auto* entry = qobject_cast<const DataEntry*>(entries.at(i));
        FUZZ_CHECK(entry);
        FUZZ_CHECK(entry->type() == DataEntry::Field || entry->type() == DataEntry::Audio);
        const QPair<qint64, qint64> key(entry->sortOrder(), -qint64(entry->absoluteAddress()));
        if (i > 0)
            FUZZ_CHECK(key > previous);
        previous = key;
    }
    if (catalogue.hasAllHeaders())
        FUZZ_CHECK(catalogue.hasFieldHeaders() && catalogue.hasAudioHeaders());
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
    const uint8_t flags = input.byte();
    {
        FuzzDevice device;
        FUZZ_CHECK(device.setUpLikeTheMeter(flags & 1));
        FetchDataEntries catalogue;
        catalogue.setBusySlotPauseMs(0);
        const QByteArray script = input.rest();
        const int half = script.size() / 2 / FuzzDevice::ReportSize * FuzzDevice::ReportSize;
        for (const QByteArray& part : {script.left(half), script.mid(half)}) {
            device.setScript(part);
            device.pump(&catalogue, MaxExchanges);
            QCoreApplication::sendPostedEvents();
            checkList(catalogue);
            if (catalogue.hasAllHeaders()) {
                // The walk is over: sending it again reads one reply and queues nothing.
                QByteArray reply(FuzzDevice::ReportSize, '\0');
                reply[0] = 13;
                reply[6] = 1;
                device.setScript(reply);
                device.sendReceivePacket(&catalogue);
                FUZZ_CHECK(!device.takePendingPacket());
            }
            catalogue.refresh();
            FUZZ_CHECK(!catalogue.hasAllHeaders());
        }
        catalogue.reset();
        FUZZ_CHECK(catalogue.dataEntries().isEmpty());
    }
    drainEvents();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QString>

class DataEntry;
class Device;

// Loads a recording from the meter and waits for the read to end, however it ends. The wait runs
// a local event loop on the caller's thread (the entry's), so the device's replies and everything
// else on that thread go on meanwhile.
//
// A read can end well (Loaded); bring data that fail the recording's header check (BadHeader:
// loaded, but the data are not the recording's; an entry's valid flag stays false once a read
// failed the check, so only this read's outcome says whether this read passed); fail at the link
// (Failed: the entry leaves the loading state without being loaded); be refused (DataEntry::load
// returns false); lose the meter (Disconnected: the device disconnects or is destroyed); lose the
// entry (Gone); or make no progress (TimedOut: no reply from the meter for timeoutMs, however long
// the read has taken so far). A wait that ends for any other reason is Interrupted: the thread's
// event loops were told to quit (the program is ending), and every later wait on that thread
// returns at once, Interrupted too; the entry is not loaded then.
class KORVANEEXPORT_EXPORT EntryLoader
{
public:
    enum class Outcome
    {
        Loaded,
        Refused,
        Failed,
        Disconnected,
        TimedOut,
        Gone,
        Interrupted,
        BadHeader,
    };

    static Outcome load(DataEntry* entry, Device* device, bool force, int timeoutMs);
    // Why a read did not end well, as the end of a sentence ("reading it from the meter failed").
    static QString reason(Outcome outcome);
};

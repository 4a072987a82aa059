// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include "RecordingRead.h"

#include <QString>

class DataEntry;
class Device;

// Loads a recording from the meter and waits for the read to end, however it ends: the entry's
// RecordingRead waits (a local event loop on the caller's thread, the entry's, so the device's
// replies and everything else on that thread go on meanwhile).
//
// A read can end well (Loaded); bring data that fail the recording's header check (BadHeader:
// loaded, but the data are not the recording's; an entry's valid flag stays false once a read
// failed the check, so only this read's outcome says whether this read passed); be refused
// (DataEntry::load returns false); lose the entry (Gone); or end as RecordingRead says (Failed,
// Disconnected, TimedOut, Interrupted). A read that times out is given up: the entry is not
// loaded and a later load reads again.
class KORVANEEXPORT_EXPORT EntryLoader
{
public:
    using Outcome = RecordingRead::Outcome;

    static Outcome load(DataEntry* entry, Device* device, bool force, int timeoutMs);
    // Why a read did not end well, as the end of a sentence ("reading it from the meter failed").
    static QString reason(Outcome outcome) { return RecordingRead::reason(outcome); }
};

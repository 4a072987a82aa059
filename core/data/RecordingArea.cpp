// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingArea.h"

#include "DataEntry.h"
#include "FetchDataEntries.h"

namespace {

bool inFieldArea(ulong address)
{
    // The bound is inclusive: FieldAreaEnd itself still counts as field, and the address after it
    // as audio.
    return address <= FetchDataEntries::FieldAreaEnd;
}

} // namespace

uint32_t RecordingArea::areaEnd(uint32_t address)
{
    return inFieldArea(address) ? FetchDataEntries::FieldAreaEnd + 1
                                : FetchDataEntries::AudioAreaEnd + 1;
}

bool RecordingArea::isLastOfArea(const QList<QObject*>& index, const DataEntry* entry)
{
    // Membership is by pointer, not by address; the const_cast only matches the list's element
    // type.
    if (!entry || !index.contains(const_cast<DataEntry*>(entry)))
        return false;
    const ulong address = entry->absoluteAddress();
    for (const QObject* object : index) {
        const auto* other = qobject_cast<const DataEntry*>(object);
        // Strictly greater, so the entry never rules itself out, nor does another at the same
        // address.
        if (other && other->absoluteAddress() > address &&
            inFieldArea(other->absoluteAddress()) == inFieldArea(address))
            return false;
    }
    return true;
}

DataEntry* RecordingArea::newestFieldRecording(const QList<QObject*>& index)
{
    DataEntry* last = nullptr;
    for (QObject* object : index) {
        auto* entry = qobject_cast<DataEntry*>(object);
        if (entry && inFieldArea(entry->absoluteAddress()) &&
            (!last || entry->absoluteAddress() > last->absoluteAddress()))
            last = entry;
    }
    // The type is checked only after the search: filtering inside the loop would return an earlier
    // field recording that already has an entry after it.
    return last && last->type() == DataEntry::Field ? last : nullptr;
}

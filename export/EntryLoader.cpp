// SPDX-License-Identifier: GPL-3.0-or-later
#include "EntryLoader.h"

#include "DataEntry.h"

#include <QPointer>

EntryLoader::Outcome EntryLoader::load(DataEntry* dataEntry, Device* device, bool force,
                                       int timeoutMs)
{
    if (!dataEntry)
        return Outcome::Gone;
    if (!device)
        return Outcome::Disconnected;

    QPointer<DataEntry> entry(dataEntry);
    // A failed header check announces itself with validChanged() before the entry turns loaded.
    // Without a read of its own (a loaded entry, not forced) the entry's flag is all there is.
    bool rejected = !dataEntry->isValid();
    const QMetaObject::Connection checks =
        QObject::connect(dataEntry, &DataEntry::validChanged, dataEntry,
                         [&] { rejected = entry && !entry->isValid(); });
    const auto judged = [&](Outcome outcome) {
        QObject::disconnect(checks);
        if (!entry)
            return Outcome::Gone;
        if (outcome == Outcome::Loaded && rejected)
            return Outcome::BadHeader;
        return outcome;
    };

    if (!dataEntry->load(device, force))
        return judged(Outcome::Refused);
    if (!dataEntry->isLoading()) {
        // Loaded already (no force), or the read ended at once (the meter is not connected).
        RecordingRead* read = dataEntry->recordingRead();
        if (dataEntry->isLoaded() || !read)
            return judged(dataEntry->isLoaded() ? Outcome::Loaded : Outcome::Failed);
        return judged(read->outcome());
    }
    rejected = false; // this read decides
    // A read that was under way already is waited for like a new one.
    const Outcome outcome = dataEntry->recordingRead()->wait(timeoutMs);
    if (outcome == Outcome::Gone || !entry)
        return judged(Outcome::Gone);
    if (outcome == Outcome::Loaded && !entry->isLoaded())
        return judged(Outcome::Failed);
    return judged(outcome);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ProblemTally.h"

#include <QPointer>
#include <QString>

class DataEntry;
class Device;
class ProgressLine;

// Reads recordings from the meter one after the other for a command, shows which one on the
// progress line ("recording 2 of 6  37 %"), and keeps what went wrong: the first problem in full
// and how many more there were. cancel() ends the read under way at the link and refuses every
// later one; a read that a cancel ended is no problem of the recording.
class RecordingReader
{
public:
    RecordingReader(Device* device, ProgressLine* progress) : m_device(device), m_progress(progress)
    {
    }

    // Loads the entry (unless it is loaded), recording index of count, and tells whether it is
    // there to use: read, and its data matching its header. (A recording whose stamp could not
    // be read is never valid, but is there to use all the same.)
    // A null entry (one that went away before its turn: the meter was reconnected and its
    // catalogue replaced) counts as a problem. The entry may go away during the read too: hold
    // it in a QPointer.
    bool load(DataEntry* entry, int index, int count);
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    int problems() const { return m_problems.count(); }
    // "could not read the field recording of ...: why (and N more)"; empty without problems.
    QString summary() const { return m_problems.summary(); }

private:
    Device* m_device;
    ProgressLine* m_progress;
    QPointer<DataEntry> m_reading;
    bool m_cancelled = false;
    ProblemTally m_problems;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvaneexport_global.h"

#include <QDir>
#include <QString>

class DataEntry;

// The names under which recordings are saved, one rule for every place that names a file after a
// recording: the folder export, `save --new-only` and the PDF reports.
//
// A recording is named after its local start time, "yyyyMMdd-HHmmss". A recording whose stamp
// could not be read has no start: it is named "invalid-" and its address in the meter's memory
// in hexadecimal ("invalid-f0000008"), which is stable from one read of the meter to the next
// and differs from recording to recording. Names are built from the stamp or the address alone,
// so files never land outside the folder.
class KORVANEEXPORT_EXPORT RecordingFileName
{
public:
    static QString stem(const DataEntry& entry);
    // folder/base with the first counter (none, _1, _2, ...) that leaves base + extension free:
    // two recordings whose local starts coincide (the hour repeated when the clocks go back)
    // never share a file.
    static QString firstFree(const QDir& folder, const QString& base, const QString& extension);
};

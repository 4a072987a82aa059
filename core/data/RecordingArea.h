// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QList>

#include <cstdint>

class DataEntry;
class QObject;

// The meter's two areas of memory that hold recordings: field recordings from the start of the
// external memory up to FieldAreaEnd, voice notes after it up to AudioAreaEnd. The meter writes
// each new recording after the last one of its area, so the recording it may still be writing is
// the last of its area: the one at the highest address. The stamps say nothing about it: a
// voice note spoken while a field recording runs is newer than the recording, and listed before
// it in the index.
class KORVANE_EXPORT RecordingArea
{
public:
    // The first address after the area that holds address: the field area ends where the audio
    // area begins, the audio area at the memory's end.
    static uint32_t areaEnd(uint32_t address);
    // Whether entry is an entry of index and no other entry of index lies after it in its area:
    // the recording of its area the meter may still be writing. False for null and for an entry
    // the index does not hold.
    static bool isLastOfArea(const QList<QObject*>& index, const DataEntry* entry);
    // The field recording of index the meter may still be writing: the last of the field area,
    // when that is a field recording; null otherwise.
    static DataEntry* newestFieldRecording(const QList<QObject*>& index);
};

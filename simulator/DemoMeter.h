// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImageWriter.h"
#include "MeterImage.h"

#include <QByteArray>
#include <QDateTime>

// The demo meter's memory: four days of field recordings before the given time, of very different
// lengths (seconds to hours; one crosses sector boundaries, one ends exactly at a sector's end),
// three voice notes (a chime, a short melody, a two-tone bell), and a field recording that began
// twenty minutes ago and is still being written. Values are a low background of a few percent of
// the limit with bursts above it, now and then. Everything is computed, nothing random: the same
// time gives the same image.
class DemoMeter
{
public:
    static constexpr int LiveHistorySeconds = 20 * 60;

    static MeterImage build(const QDateTime& nowUtc);

    // The reading at position index of the recording that is still being written.
    static ImageWriter::Reading liveReading(int index);

    // The value codes the demo meter measures at a second of a recording with the given seed.
    static ImageWriter::Reading fieldReading(quint32 seed, qint64 second);

    // The voice notes as audio codes.
    static QByteArray chime();
    static QByteArray melody();
    static QByteArray bell();
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least time that reading every recording of a meter image can take over a link of a given
// delay: one exchange per 58 bytes of the recordings, each taking the delay. What a whole save
// or import is measured against.

#include "ImageScanner.h"
#include "MeterImage.h"

struct LinkFloor
{
    static constexpr int BytesPerExchange = 58;

    qint64 bytes = 0; // of all recordings, headers included
    int recordings = 0;
    double seconds = 0;

    static LinkFloor of(const MeterImage& image, int delayMs)
    {
        LinkFloor floor;
        for (const ImageScanner::Recording& recording : ImageScanner::scan(image)) {
            floor.bytes += recording.end - recording.address;
            ++floor.recordings;
        }
        floor.seconds =
            double((floor.bytes + BytesPerExchange - 1) / BytesPerExchange) * delayMs / 1000.0;
        return floor;
    }
};

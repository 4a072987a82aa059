// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contents of made-up recordings for meter images, the same for the same seed: field
// readings (a step of 1 to 254 seconds, an E- and an H-field code each) and voice-note codes.

#include "ImageWriter.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QVector>

inline QVector<ImageWriter::Reading> randomReadings(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    QVector<ImageWriter::Reading> readings;
    for (int i = 0; i < n; ++i)
        readings.append({int(random.bounded(1, 255)), int(random.bounded(0, 255)),
                         int(random.bounded(0, 255))});
    return readings;
}

inline QByteArray randomCodes(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray codes(n, '\0');
    for (int i = 0; i < n; ++i)
        codes[i] = char(random.bounded(0, 255));
    return codes;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QVector>

// The meter's audio code: one byte per sample at 7000 samples per second. A code indexes a
// 256-entry table of 10-bit levels centred on 512 (finer steps near the middle); the 16-bit
// sample is (level - 512) * 63. Code 255 never occurs in a recording (0xFF ends it).
class AudioCodec
{
public:
    static constexpr int SampleRate = 7000;

    static int level(uchar code);
    static qint16 decode(uchar code);
    // The code whose sample lies nearest to the given one (0..254).
    static uchar encode(double sample);
    static QByteArray encode(const QVector<double>& samples);
};

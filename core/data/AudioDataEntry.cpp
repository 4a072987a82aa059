// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioDataEntry.h"

#include <QtEndian>

namespace {

// The level of each recorded code: 10 bits centred on 512, rising, with finer steps near the
// middle. Code 255 ends a recording in memory and never stands for a sample.
constexpr quint16 ExpansionTable[256] = {
    8,   31,  59,  85,  107, 128, 147, 164, 180, 195, 209, 222, 233, 244, 255,  264, // 0-15
    273, 282, 290, 297, 304, 311, 318, 324, 330, 335, 341, 346, 351, 355, 360,  364, // 16-31
    368, 372, 376, 379, 383, 386, 389, 392, 395, 398, 401, 404, 406, 409, 412,  414, // 32-47
    416, 419, 421, 423, 425, 427, 429, 431, 432, 434, 436, 438, 439, 441, 442,  444, // 48-63
    445, 447, 448, 449, 451, 452, 453, 455, 456, 457, 458, 459, 460, 461, 462,  463, // 64-79
    465, 466, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477, 478, 479,  480, // 80-95
    481, 482, 483, 484, 485, 486, 487, 488, 489, 490, 491, 492, 493, 494, 495,  496, // 96-111
    497, 498, 499, 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511,  512, // 112-127
    513, 514, 515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 527,  528, // 128-143
    529, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 540, 541, 542, 543,  544, // 144-159
    545, 546, 547, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 560,  561, // 160-175
    562, 563, 564, 565, 566, 567, 568, 570, 571, 572, 574, 575, 576, 578, 579,  581, // 176-191
    582, 584, 585, 587, 589, 591, 592, 594, 596, 598, 600, 602, 604, 606, 608,  611, // 192-207
    613, 615, 618, 621, 623, 626, 629, 632, 635, 638, 642, 645, 649, 653, 657,  661, // 208-223
    665, 669, 674, 678, 684, 689, 695, 701, 707, 713, 720, 727, 735, 743, 751,  760, // 224-239
    770, 780, 791, 803, 816, 830, 844, 860, 878, 897, 917, 940, 965, 993, 1016, 0,   // 240-255
};

constexpr int LevelCentre = 512;
// The level furthest from the centre is 0, giving -512 x 63 = -32256, which fits 16 bits. A factor
// above 64 would overflow there.
constexpr int LevelScale = 63;

void putUInt16(QByteArray& image, int offset, quint16 value)
{
    // The offset is not checked: the image must already reach past the last byte written.
    qToLittleEndian(value, image.data() + offset);
}

void putUInt32(QByteArray& image, int offset, quint32 value)
{
    qToLittleEndian(value, image.data() + offset);
}

} // namespace

AudioDataEntry::AudioDataEntry(QDateTime dateTime, ulong absoluteAddress, QObject* parent)
    : DataEntry(Audio, dateTime, absoluteAddress, parent)
{
}

qint16 AudioDataEntry::sampleFromCode(uint8_t code)
{
    // Code 127 has level 512 and gives silence, 0; its neighbours 126 and 128 give -63 and 63.
    return qint16((int(ExpansionTable[code]) - LevelCentre) * LevelScale);
}

QByteArray AudioDataEntry::expandSamples(const QByteArray& codes)
{
    // The buffer starts uninitialised, which is sound because the loop writes exactly two bytes
    // for every code.
    QByteArray samples(codes.size() * BytesPerSample, Qt::Uninitialized);
    char* out = samples.data();
    for (const char code : codes) {
        // The cast keeps codes above 127 from being negative where char is signed: byte 0xC8 is
        // code 200, level 596, sample 84 x 63 = 5292.
        qToLittleEndian(sampleFromCode(uint8_t(code)), out);
        out += BytesPerSample;
    }
    return samples;
}

QByteArray AudioDataEntry::cutSamples(const QByteArray& samples, int byteCount)
{
    // Samples of exactly twice byteCount pass this test and come out empty: with 1500, 2998 bytes
    // are kept whole but 3000 leave nothing. byteCount must be even, or the cut would split a
    // sample and shift all that follow.
    if (byteCount <= 0 || samples.size() < 2 * byteCount)
        return samples;
    return samples.mid(byteCount, samples.size() - 2 * byteCount);
}

// The WAV image, all numbers little-endian:
//   @0  "RIFF"   @4  36 + D          @8  "WAVE"
//   @12 "fmt "   @16 16 (chunk size) @20 format          @22 channels
//   @24 rate     @28 bytes per second (channels x bytes per sample x rate)
//   @32 bytes per frame (bytes per sample x channels)    @34 bits per sample
//   @36 "data"   @40 D               @44 the D sample bytes
QByteArray AudioDataEntry::wavImage(const QByteArray& samples, int format, int bytesPerSample,
                                    int sampleRate, int channels)
{
    const quint32 dataSize = quint32(samples.size());
    QByteArray image(WavHeaderSize, '\0');
    // Each replace swaps four bytes for four, so the header keeps its length and the later offsets
    // stay right.
    image.replace(0, 4, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data. One
    // second of sound, 14000 bytes, gives 14036.
    putUInt32(image, 4, 36 + dataSize);
    image.replace(8, 4, "WAVE", 4);
    image.replace(12, 4, "fmt ", 4);
    putUInt32(image, 16, 16);
    putUInt16(image, 20, quint16(format));
    putUInt16(image, 22, quint16(channels));
    putUInt32(image, 24, quint32(sampleRate));
    // For this class's recordings: 1 x 2 x 7000 = 14000 bytes per second, with 2 bytes per frame
    // and 16 bits per sample below.
    putUInt32(image, 28, quint32(channels * bytesPerSample * sampleRate));
    putUInt16(image, 32, quint16(bytesPerSample * channels));
    putUInt16(image, 34, quint16(bytesPerSample * 8));
    image.replace(36, 4, "data", 4);
    putUInt32(image, 40, dataSize);
    image.append(samples);
    return image;
}

void AudioDataEntry::onDataAvailable(QByteArray data, bool complete)
{
    const QByteArray samples = expandSamples(data);
    // An unfinished read leaves the stored samples and the loaded state untouched.
    if (!complete)
        return;
    // The cut comes before the WAV image is built, so playback and the saved file hold the same
    // samples.
    m_rawData = cutSamples(samples, CutBytes);
    m_wavData = wavImage(m_rawData, PcmFormat, BytesPerSample, SampleRate, Channels);
    // Both arrays must be set by now, since setLoaded() emits loadedChanged() and loaded(), and
    // listeners may fetch the data at once. The base class calls setLoaded(true) again after this
    // method returns, which then does nothing.
    setLoaded(true);
    emit audioDataAvailable();
}

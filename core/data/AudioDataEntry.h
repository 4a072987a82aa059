// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "DataEntry.h"

#include <QByteArray>

// An audio recording (a voice note). The meter stores one byte per sample at 7000 samples per
// second, each byte a code of a non-linear table; the entry expands them to signed 16-bit
// linear samples, cuts a fixed stretch from both ends and keeps the result twice: as
// raw samples for playback and as a complete WAV file image for saving.
class KORVANE_EXPORT AudioDataEntry : public DataEntry
{
    Q_OBJECT
    Q_PROPERTY(QByteArray wavData READ wavData NOTIFY audioDataAvailable)
    Q_PROPERTY(QByteArray rawData READ rawData NOTIFY audioDataAvailable)

public:
    static constexpr int SampleRate = 7000;  // samples per second
    static constexpr int BytesPerSample = 2; // signed 16-bit little-endian
    static constexpr int Channels = 1;       // mono
    static constexpr int PcmFormat = 1;      // WAV format code
    static constexpr int CutBytes = 1500;    // sample bytes dropped at each end (about 107 ms)
    static constexpr int WavHeaderSize = 44;

    AudioDataEntry(QDateTime dateTime, ulong absoluteAddress, QObject* parent = nullptr);

    // The WAV image; empty until loaded.
    QByteArray wavData() const { return m_wavData; }
    // The samples: signed 16-bit little-endian, mono, 7000 Hz; empty until loaded.
    QByteArray rawData() const { return m_rawData; }

    // The 16-bit sample of one recorded byte: (level - 512) x 63 with the level from the
    // expansion table, -31752 for code 0 to 31752 for code 254 (code 255 never occurs in a
    // recording; its level is 0).
    static qint16 sampleFromCode(uint8_t code);
    // Two bytes per recorded byte, each sample signed 16-bit little-endian.
    static QByteArray expandSamples(const QByteArray& codes);
    // Drops byteCount bytes at each end; samples shorter than twice that are kept whole.
    static QByteArray cutSamples(const QByteArray& samples, int byteCount);
    // A 44-byte WAV header followed by the samples.
    static QByteArray wavImage(const QByteArray& samples, int format, int bytesPerSample,
                               int sampleRate, int channels);

signals:
    void audioDataAvailable();

protected:
    void onDataAvailable(QByteArray data, bool complete) override;

private:
    QByteArray m_wavData;
    QByteArray m_rawData;
};

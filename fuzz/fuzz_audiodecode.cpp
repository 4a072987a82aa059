// SPDX-License-Identifier: GPL-3.0-or-later
// Audio recording decoding: the expansion of recorded bytes into samples, the cut at both ends,
// the WAV image, and the entry that does all three on a delivery.
//
// Input: the recording's bytes after its header.
//
// Checked: two sample bytes per recorded byte, each the table's sample; the cut drops the same
// number of bytes at each end or nothing; the WAV image is its 44-byte header and the samples,
// with sizes that agree; the entry's WAV image is its raw samples behind that header.

#include "FuzzInput.h"

#include "AudioDataEntry.h"

#include <QCoreApplication>
#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

namespace {

class DeliveredEntry : public AudioDataEntry
{
public:
    using AudioDataEntry::AudioDataEntry;
    void deliver(const QByteArray& data) { onDataAvailable(data, true); }
};

quint32 le32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QByteArray codes = input.rest();

    const QByteArray samples = AudioDataEntry::expandSamples(codes);
    FUZZ_CHECK(samples.size() == 2 * codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        const qint16 sample = qFromLittleEndian<qint16>(samples.constData() + 2 * i);
        FUZZ_CHECK(sample == AudioDataEntry::sampleFromCode(uint8_t(codes.at(i))));
    }

    const int cut = AudioDataEntry::CutBytes;
    const QByteArray kept = AudioDataEntry::cutSamples(samples, cut);
    if (samples.size() >= 2 * cut)
        FUZZ_CHECK(kept == samples.mid(cut, samples.size() - 2 * cut));
    else
        FUZZ_CHECK(kept == samples);

    const QByteArray wav =
        AudioDataEntry::wavImage(kept, AudioDataEntry::PcmFormat, AudioDataEntry::BytesPerSample,
                                 AudioDataEntry::SampleRate, AudioDataEntry::Channels);
    FUZZ_CHECK(wav.size() == AudioDataEntry::WavHeaderSize + kept.size());
    FUZZ_CHECK(wav.startsWith("RIFF") && wav.mid(8, 8) == "WAVEfmt ");
    FUZZ_CHECK(le32(wav, 4) == quint32(wav.size() - 8));
    FUZZ_CHECK(le32(wav, 40) == quint32(kept.size()));
    FUZZ_CHECK(wav.mid(AudioDataEntry::WavHeaderSize) == kept);

    DeliveredEntry entry(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC), 0xF0100008);
    entry.deliver(codes);
    FUZZ_CHECK(entry.rawData() == kept);
    FUZZ_CHECK(entry.wavData() == wav);
    return 0;
}

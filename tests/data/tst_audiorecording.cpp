// SPDX-License-Identifier: GPL-3.0-or-later
// Audio recordings: expansion of the meter's codes, the cut at both ends and the WAV image.

#include "AudioDataEntry.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

namespace {

// Feeds synthetic recordings to an audio entry and checks the 16-bit samples and the WAV image
// that come out. Most tests hand bytes to the entry's own read slot, behind a header whose stamp
// equals the entry's, since a header of another time would be rejected before decoding. From there
// the entry trims both ends, expands each code to one little-endian sample and wraps the result in
// a 44-byte WAV header. The expansion and the header are also tested alone through static
// functions, and one test calls the decoder directly, past the header check.
const QDateTime Stamp(QDate(2015, 8, 14), QTime(12, 6, 30), Qt::UTC);

// The stamp's header: marker and BCD stamp 2015-08-14 12:06:30.
const QByteArray Header = QByteArray::fromHex("ff150814120630");

// An entry whose protected decoder a test may call directly.
class OpenAudioEntry : public AudioDataEntry
{
public:
    OpenAudioEntry() : AudioDataEntry(Stamp, 0xF0100000) {}
    using AudioDataEntry::onDataAvailable;
};

// The direct connection runs the slot before the call returns, so callers can check the entry at
// once. A failing QVERIFY leaves only this helper, not the test that called it.
void deliver(DataEntry* entry, const QByteArray& recording)
{
    QVERIFY(QMetaObject::invokeMethod(entry, "onMemoryRead", Qt::DirectConnection,
                                      Q_ARG(Device*, nullptr),
                                      Q_ARG(QByteArray, Header + recording)));
}

// A recording whose every byte differs from its neighbours', so a cut in the wrong place shows.
QByteArray ramp(int length)
{
    QByteArray codes(length, Qt::Uninitialized);
    // Modulo 255 keeps the values in 0 to 254, so the end marker 0xFF never occurs; after 254 the
    // ramp restarts at 0, which still differs from its neighbour.
    for (int i = 0; i < length; ++i)
        codes[i] = char(i % 255);
    return codes;
}

// The index counts samples, not bytes: sample 3 starts at byte 6. There is no range check, so the
// caller must know that the array is long enough.
qint16 sampleAt(const QByteArray& samples, int index)
{
    return qFromLittleEndian<qint16>(samples.constData() + 2 * index);
}

quint32 u32(const QByteArray& image, int offset)
{
    return qFromLittleEndian<quint32>(image.constData() + offset);
}

quint16 u16(const QByteArray& image, int offset)
{
    return qFromLittleEndian<quint16>(image.constData() + offset);
}

} // namespace

class AudioRecordingTest : public QObject
{
    Q_OBJECT

private slots:
    void samples_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sample");
        // Every expected value is a multiple of 63 around a centre of 512: here (8 - 512) * 63 =
        // -31752.
        QTest::newRow("lowest") << 0x00 << -31752;
        QTest::newRow("centre") << 0x7F << 0;
        QTest::newRow("one above centre") << 0x80 << 63;
        QTest::newRow("highest") << 0xFE << 31752;
        // The marker lies below the lowest ordinary code: (0 - 512) * 63 = -32256.
        QTest::newRow("end marker") << 0xFF << -32256;
        // One code from each stretch of the table where its steps change.
        QTest::newRow("code 15") << 15 << (264 - 512) * 63;
        QTest::newRow("code 63") << 63 << (444 - 512) * 63;
        QTest::newRow("code 174") << 174 << (560 - 512) * 63;
        QTest::newRow("code 207") << 207 << (611 - 512) * 63;
        QTest::newRow("code 240") << 240 << (770 - 512) * 63;
        QTest::newRow("code 253") << 253 << (993 - 512) * 63;
    }

    void samples()
    {
        QFETCH(int, code);
        QFETCH(int, sample);
        const QByteArray samples = AudioDataEntry::expandSamples(QByteArray(1, char(code)));
        QCOMPARE(samples.size(), 2);
        QCOMPARE(int(sampleAt(samples, 0)), sample);
    }

    void tableRises()
    {
        // Stops at 254 because code 255, the end marker, drops below all others and would break
        // the rise.
        for (int code = 1; code < 255; ++code) {
            QVERIFY2(AudioDataEntry::sampleFromCode(uint8_t(code)) >
                         AudioDataEntry::sampleFromCode(uint8_t(code - 1)),
                     qPrintable(QString::number(code)));
        }
    }

    void expandsInOrder()
    {
        const QByteArray samples = AudioDataEntry::expandSamples(QByteArray::fromHex("7f8000fe"));
        // Read as little-endian pairs these are 0, 63, -31752 and 31752, so a swapped byte order
        // fails as well as a swapped sample order.
        QCOMPARE(samples, QByteArray::fromHex("00003f00f883087c"));
    }

    void cut_data()
    {
        QTest::addColumn<int>("recordingBytes");
        QTest::addColumn<int>("firstKept"); // recording byte of the first kept sample
        QTest::addColumn<int>("keptSamples");
        // 750 bytes go at each end: 2000 - 2 * 750 = 500 samples, starting at byte 750.
        QTest::newRow("2000 bytes") << 2000 << 750 << 500;
        QTest::newRow("1501 bytes") << 1501 << 750 << 1;
        // The limit itself is cut, leaving nothing, while one byte less is kept whole.
        QTest::newRow("1500 bytes") << 1500 << 0 << 0;
        QTest::newRow("1499 bytes") << 1499 << 0 << 1499;
        QTest::newRow("4 bytes") << 4 << 0 << 4;
        QTest::newRow("empty") << 0 << 0 << 0;
    }

    void cut()
    {
        QFETCH(int, recordingBytes);
        QFETCH(int, firstKept);
        QFETCH(int, keptSamples);
        const QByteArray recording = ramp(recordingBytes);
        AudioDataEntry entry(Stamp, 0xF0100000);
        deliver(&entry, recording);

        QVERIFY(entry.isLoaded());
        const QByteArray raw = entry.rawData();
        // The recording is trimmed in codes before expansion, so the expected bytes come from
        // expanding the kept stretch alone.
        QCOMPARE(raw, AudioDataEntry::expandSamples(recording.mid(firstKept, keptSamples)));
        const QByteArray wav = entry.wavData();
        QCOMPARE(wav.size(), 44 + 2 * keptSamples);
        // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus two bytes per
        // sample.
        QCOMPARE(u32(wav, 4), quint32(36 + 2 * keptSamples));
        QCOMPARE(u32(wav, 40), quint32(2 * keptSamples));
        QCOMPARE(wav.mid(44), raw);
    }

    void wavHeader_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<uint>("value");
        QTest::newRow("RIFF") << 0 << 4 << QByteArray("RIFF") << 0u;
        // 2000 codes keep 500 samples, or 1000 data bytes, and 36 + 1000 = 1036.
        QTest::newRow("RIFF size") << 4 << 4 << QByteArray() << 1036u;
        QTest::newRow("WAVE") << 8 << 4 << QByteArray("WAVE") << 0u;
        QTest::newRow("fmt") << 12 << 4 << QByteArray("fmt ") << 0u;
        QTest::newRow("format size") << 16 << 4 << QByteArray() << 16u;
        QTest::newRow("PCM") << 20 << 2 << QByteArray() << 1u;
        QTest::newRow("channels") << 22 << 2 << QByteArray() << 1u;
        QTest::newRow("rate") << 24 << 4 << QByteArray() << 7000u;
        // 7000 samples a second * 1 channel * 2 bytes.
        QTest::newRow("bytes per second") << 28 << 4 << QByteArray() << 14000u;
        QTest::newRow("frame") << 32 << 2 << QByteArray() << 2u;
        QTest::newRow("bits") << 34 << 2 << QByteArray() << 16u;
        QTest::newRow("data") << 36 << 4 << QByteArray("data") << 0u;
        QTest::newRow("data size") << 40 << 4 << QByteArray() << 1000u;
    }

    void wavHeader()
    {
        QFETCH(int, offset);
        QFETCH(int, size);
        QFETCH(QByteArray, text);
        QFETCH(uint, value);
        AudioDataEntry entry(Stamp, 0xF0100000);
        deliver(&entry, ramp(2000));
        const QByteArray wav = entry.wavData();
        QCOMPARE(wav.size(), 1044);
        // An empty text marks a numeric row, whose size picks the 4-byte or 2-byte reader; in text
        // rows the value is ignored.
        if (!text.isEmpty())
            QCOMPARE(wav.mid(offset, size), text);
        else if (size == 4)
            QCOMPARE(u32(wav, offset), quint32(value));
        else
            QCOMPARE(u16(wav, offset), quint16(value));
    }

    // The header follows from the format it is given, not from fixed numbers.
    void wavHeaderOfOtherFormats()
    {
        const QByteArray samples(16, '\x11');
        // The arguments after the samples are format tag, bytes per sample, rate and channels. One
        // frame is therefore 2 * 4 = 8 bytes, and a sample has 32 bits.
        const QByteArray wav = AudioDataEntry::wavImage(samples, 3, 4, 44100, 2);
        QCOMPARE(u16(wav, 20), quint16(3));
        QCOMPARE(u16(wav, 22), quint16(2));
        QCOMPARE(u32(wav, 24), quint32(44100));
        QCOMPARE(u32(wav, 28), quint32(2 * 4 * 44100));
        QCOMPARE(u16(wav, 32), quint16(8));
        QCOMPARE(u16(wav, 34), quint16(32));
        QCOMPARE(u32(wav, 40), quint32(16));
        QCOMPARE(wav.mid(44), samples);
    }

    void reloadGivesIdenticalArrays()
    {
        AudioDataEntry entry(Stamp, 0xF0100000);
        QStringList events;
        connect(&entry, &DataEntry::loaded, this, [&] { events << "loaded"; });
        // Reading the size inside the handler shows that the new samples are already stored when
        // the signal arrives.
        connect(&entry, &AudioDataEntry::audioDataAvailable, this,
                [&] { events << QString("audioDataAvailable %1").arg(entry.rawData().size()); });
        deliver(&entry, ramp(3100));
        const QByteArray raw = entry.rawData();
        const QByteArray wav = entry.wavData();
        deliver(&entry, ramp(3100));
        QCOMPARE(entry.rawData(), raw);
        QCOMPARE(entry.wavData(), wav);
        // 3100 - 1500 = 1600 samples make 3200 bytes. The second delivery finds the entry already
        // loaded, so only the audio signal repeats.
        QCOMPARE(events,
                 (QStringList{"loaded", "audioDataAvailable 3200", "audioDataAvailable 3200"}));
        QCOMPARE(entry.property("rawData").toByteArray(), raw);
        QCOMPARE(entry.property("wavData").toByteArray(), wav);
    }

    // An unfinished delivery decodes but keeps nothing.
    void incompleteDataIsNotStored()
    {
        OpenAudioEntry entry;
        QSignalSpy available(&entry, &AudioDataEntry::audioDataAvailable);
        // Four codes are far below the cut limit, so all of them would show if they were kept.
        entry.onDataAvailable(QByteArray::fromHex("7f8000fe"), false);
        QVERIFY(entry.rawData().isEmpty());
        QVERIFY(entry.wavData().isEmpty());
        QVERIFY(!entry.isLoaded());
        QCOMPARE(available.count(), 0);
        entry.onDataAvailable(QByteArray::fromHex("7f8000fe"), true);
        // Just four samples: the unfinished delivery was not put in front of the finished one.
        QCOMPARE(entry.rawData(), QByteArray::fromHex("00003f00f883087c"));
        QVERIFY(entry.isLoaded());
        QCOMPARE(available.count(), 1);
    }
};

QTEST_GUILESS_MAIN(AudioRecordingTest)
#include "tst_audiorecording.moc"

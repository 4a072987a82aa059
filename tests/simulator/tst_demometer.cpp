// SPDX-License-Identifier: GPL-3.0-or-later
// The demo meter's memory: what a newcomer sees when KORVANE_SIMULATOR=demo.

#include "AudioCodec.h"
#include "DemoMeter.h"
#include "ImageScanner.h"
#include "MeterImage.h"

#include <QtTest>
#include <cmath>

namespace {

// Sector size, 64 KiB. It must stay a power of two, because fieldRecordings() uses S - 1 as a bit
// mask.
constexpr quint32 S = 0x10000;

// A fixed time keeps the image the same from run to run. It has no milliseconds, so whole-second
// sums can match it exactly.
const QDateTime Now(QDate(2024, 5, 6), QTime(10, 30, 15), Qt::UTC);

// A reading takes four bytes, and the first is its step in seconds. The cast to uchar keeps steps
// above 127 positive, and the loop condition leaves out an incomplete reading at the end.
qint64 durationSeconds(const QByteArray& fieldData)
{
    qint64 seconds = 0;
    for (int i = 0; i + 3 < fieldData.size(); i += 4)
        seconds += uchar(fieldData.at(i));
    return seconds;
}

} // namespace

// Builds the demo image once for a fixed time, scans it for field and audio recordings, and checks
// that the result is varied and plausible. The slots after initTestCase only read the shared image
// and the two lists, so they do not affect one another. The last one ties the stored data to the
// live readings.
class TestDemoMeter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameTimeSameImage();
    void fieldRecordings();
    void fieldValues();
    void voiceNotes();
    void newestRecordingIsTheLiveOne();

private:
    MeterImage m_image;
    QVector<ImageScanner::Recording> m_fields;
    QVector<ImageScanner::Recording> m_audio;
};

void TestDemoMeter::initTestCase()
{
    m_image = DemoMeter::build(Now);
    m_fields = ImageScanner::scanArea(m_image, ImageScanner::Field);
    m_audio = ImageScanner::scanArea(m_image, ImageScanner::Audio);
}

// The image must depend on nothing but the time passed in: the same time gives identical memory,
// another day a different one.
void TestDemoMeter::sameTimeSameImage()
{
    QVERIFY(DemoMeter::build(Now).external() == m_image.external());
    QVERIFY(DemoMeter::build(Now.addDays(1)).external() != m_image.external());
}

void TestDemoMeter::fieldRecordings()
{
    QVERIFY(m_fields.size() >= 6);
    QVERIFY(m_fields.first().start() <= Now.addDays(-3));

    // Starts at the largest value so that the first recording replaces it.
    qint64 shortest = std::numeric_limits<qint64>::max();
    qint64 longest = 0;
    bool crossesSector = false;
    bool fillsSector = false;
    for (int i = 0; i < m_fields.size(); ++i) {
        const ImageScanner::Recording& r = m_fields.at(i);
        const qint64 seconds = durationSeconds(ImageScanner::data(m_image, r));
        shortest = qMin(shortest, seconds);
        longest = qMax(longest, seconds);
        // Clearing the low 16 bits gives the sector of an address. The end is one past the last
        // byte, hence the - 1: a recording from 0x1fff0 to 0x20010 lies in sectors 0x10000 and
        // 0x20000, while one ending at 0x20000 has not entered the second.
        crossesSector = crossesSector || (r.address & ~(S - 1)) != ((r.end - 1) & ~(S - 1));
        // A recording that ends exactly on a sector boundary is a case of its own, which the
        // crossing test does not cover.
        fillsSector = fillsSector || r.end % S == 0;
        // Recordings follow one another in time and do not overlap.
        if (i + 1 < m_fields.size())
            QVERIFY(r.start().addSecs(seconds) < m_fields.at(i + 1).start());
    }
    QVERIFY2(shortest < 60, qPrintable(QString::number(shortest)));
    QVERIFY2(longest >= 3 * 3600, qPrintable(QString::number(longest)));
    QVERIFY(crossesSector);
    QVERIFY(fillsSector);
}

// A low background with bursts above the limit now and then: code c is 200 * 10^(-c/100)
// percent of the occupational limit, so codes below 30 are above the limit.
void TestDemoMeter::fieldValues()
{
    int readings = 0;
    int aboveLimit = 0;
    int background = 0;
    for (const ImageScanner::Recording& r : m_fields) {
        const QByteArray data = ImageScanner::data(m_image, r);
        // The loop reads four bytes at a time, so an incomplete reading would take it past the end
        // of the data.
        QCOMPARE(data.size() % 4, 0);
        for (int i = 0; i < data.size(); i += 4) {
            QCOMPARE(int(data.at(i + 2)), 0);
            const int e = uchar(data.at(i + 1));
            const int h = uchar(data.at(i + 3));
            ++readings;
            // A lower code is a stronger field, so the smaller of the two codes decides. Code 30
            // is 200 * 10^(-0.3), about 100.2 percent, and code 29 about 102.6.
            if (qMin(e, h) < 30)
                ++aboveLimit;
            // Code 130 is still about 10.02 percent of the limit; 131 is about 9.8.
            if (qMin(e, h) > 130) // under 10 % of the limit
                ++background;
        }
    }
    QVERIFY(aboveLimit > 0);
    // Out of 1000 readings, fewer than 50 may be above the limit and more than 750 must be
    // background. The rest may lie in between.
    QVERIFY2(aboveLimit < readings / 20,
             qPrintable(QString("%1 of %2").arg(aboveLimit).arg(readings)));
    QVERIFY2(background > readings * 3 / 4,
             qPrintable(QString("%1 of %2").arg(background).arg(readings)));
}

// Two or three notes of a few seconds, audible, not clipped, quiet where a player trims them.
void TestDemoMeter::voiceNotes()
{
    QVERIFY(m_audio.size() >= 2 && m_audio.size() <= 3);
    for (const ImageScanner::Recording& r : m_audio) {
        const QByteArray codes = ImageScanner::data(m_image, r);
        // Each sample is one byte, so the size divided by the sample rate is the length in
        // seconds.
        const double seconds = codes.size() / double(AudioCodec::SampleRate);
        QVERIFY2(seconds >= 1.5 && seconds <= 8, qPrintable(QString::number(seconds)));
        double sum = 0;
        int loudest = 0;
        for (int i = 0; i < codes.size(); ++i) {
            const int sample = AudioCodec::decode(uchar(codes.at(i)));
            // The first and last 750 samples must stay quiet, so that trimming them does not cut
            // into the voice.
            const bool trimmed = i < 750 || i >= codes.size() - 750;
            if (trimmed)
                QVERIFY2(qAbs(sample) < 1000,
                         qPrintable(QString("sample %1: %2").arg(i).arg(sample)));
            // Added up as double, because the squares of a few loud samples would already overflow
            // an int.
            sum += double(sample) * sample;
            loudest = qMax(loudest, qAbs(sample));
        }
        const double rms = std::sqrt(sum / codes.size());
        QVERIFY2(rms > 2000, qPrintable(QString::number(rms)));
        QVERIFY2(loudest < 31752, qPrintable(QString::number(loudest)));
        QVERIFY(r.start() < Now);
    }
}

// The recording being written ends now, and the live readings carry it on seamlessly.
void TestDemoMeter::newestRecordingIsTheLiveOne()
{
    // Taking the last entry relies on the scan giving recordings in order of time, which
    // fieldRecordings() checks.
    const ImageScanner::Recording newest = m_fields.last();
    const QByteArray data = ImageScanner::data(m_image, newest);
    // Also guards the loop below, which reads four bytes for each second of history.
    QCOMPARE(data.size(), DemoMeter::LiveHistorySeconds * 4);
    // The steps added to the start must land exactly on the build time, leaving no gap before the
    // live readings.
    QCOMPARE(newest.start().addSecs(durationSeconds(data)), Now.addMSecs(-Now.time().msec()));
    for (int i = 0; i < DemoMeter::LiveHistorySeconds; ++i) {
        const ImageWriter::Reading r = DemoMeter::liveReading(i);
        QCOMPARE(int(uchar(data.at(4 * i))), r.step);
        QCOMPARE(int(uchar(data.at(4 * i + 1))), r.eCode);
        QCOMPARE(int(uchar(data.at(4 * i + 3))), r.hCode);
    }
    // The first reading after the stored history must follow one second later, so the index simply
    // runs on from the recording into live data.
    QCOMPARE(DemoMeter::liveReading(DemoMeter::LiveHistorySeconds).step, 1);
}

QTEST_GUILESS_MAIN(TestDemoMeter)
#include "tst_demometer.moc"

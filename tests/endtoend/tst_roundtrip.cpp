// SPDX-License-Identifier: GPL-3.0-or-later
// Random recordings written into a meter image the way the meter lays them out (short and long,
// crossing sectors, filling a sector to its last byte, filling each area to its end) come back
// through the catalogue walk and the recording reads exactly as written.

#include "EventLog.h"
#include "SimulatedTransport.h"

#include "AudioDataEntry.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "KorvaneDevice.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtTest>

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

namespace {

// Used only to work out the audio length that ends on a sector's last byte.
constexpr quint32 SectorSize = 0x10000;
constexpr int HeaderSize = 7;

// What was handed to the writer, plus the address it reported back. The field flag tells which of
// readings and codes is filled; the other stays empty.
struct Written
{
    bool field;
    QDateTime start;
    quint32 address;
    QVector<ImageWriter::Reading> readings;
    QByteArray codes;
};

class Generator
{
public:
    // One seed gives the same image each time, so a failing row can be repeated. m_image is
    // declared before m_writer, so it already exists when the writer gets its address.
    explicit Generator(quint32 seed) : m_random(seed), m_writer(&m_image)
    {
        m_time = QDateTime(QDate(2026, 11, 1), QTime(6, 0), Qt::UTC);
    }

    QVector<ImageWriter::Reading> readings(int n)
    {
        QVector<ImageWriter::Reading> r(n);
        for (auto& reading : r) {
            // The upper bound is exclusive: steps run from 1 to 254, so times within a recording
            // strictly increase, and codes run from 0 to 254.
            reading.step = m_random.bounded(1, 255);
            reading.eCode = m_random.bounded(0, 255);
            reading.hCode = m_random.bounded(0, 255);
        }
        return r;
    }
    QByteArray codes(int n)
    {
        QByteArray c(n, '\0');
        for (auto& code : c)
            code = char(m_random.bounded(0, 255));
        return c;
    }

    // False means the writer refused the recording. It is then left out of m_written, which lists
    // only what the image holds, though m_time has already moved on.
    bool addField(int n)
    {
        Written w{true, nextTime(), 0, readings(n), {}};
        QString error;
        if (!m_writer.addFieldRecording(w.start, w.readings, &error, &w.address))
            return false;
        m_written.append(w);
        return true;
    }
    bool addAudio(int n)
    {
        Written w{false, nextTime(), 0, {}, codes(n)};
        QString error;
        if (!m_writer.addAudioRecording(w.start, w.codes, &error, &w.address))
            return false;
        m_written.append(w);
        return true;
    }

    // The largest recording that still fits, found on copies of the image.
    int largestFitting(bool field)
    {
        // Binary search in which low is the largest length known to fit and high the largest not
        // yet ruled out. Rounding mid up matters: with low 4 and high 5, rounding down would try 4
        // again and never finish.
        int low = 0, high = 4 * 1024 * 1024;
        while (low < high) {
            const int mid = (low + high + 1) / 2;
            // Each trial fills a throwaway copy, so m_image keeps its free space. Passing m_time
            // instead of calling nextTime() also leaves the random sequence alone.
            MeterImage copy = m_image;
            ImageWriter writer(&copy);
            QString error;
            const bool fits =
                field ? writer.addFieldRecording(
                            m_time, readings(0) + QVector<ImageWriter::Reading>(mid), &error)
                      : writer.addAudioRecording(m_time, QByteArray(mid, '\0'), &error);
            if (fits)
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }

    // With the next address at 0x1FFF0 the data starts at 0x1FFF7, so 9 bytes reach 0x1FFFF. Data
    // starting exactly on a sector boundary gives a whole sector, 65536, not 0.
    int audioBytesToSectorEnd() const
    {
        const quint32 dataStart = m_writer.nextAudioAddress() + HeaderSize;
        return int(SectorSize - dataStart % SectorSize);
    }
    int fieldRandomLength()
    {
        // Both random lengths are drawn whichever entry is picked, so every call uses up the same
        // draws.
        return pick({1, 2, 3, m_random.bounded(4, 200), m_random.bounded(200, 30000)});
    }
    int audioRandomLength() { return pick({1, 1499, 1500, 3000, m_random.bounded(1, 90000)}); }
    int pick(std::initializer_list<int> choices)
    {
        return *(choices.begin() + m_random.bounded(int(choices.size())));
    }

    MeterImage& image() { return m_image; }
    const QList<Written>& written() const { return m_written; }

private:
    QDateTime nextTime()
    {
        // At least a minute passes between starts, so no two recordings share a stamp and sorting
        // by start has one possible outcome.
        m_time = m_time.addSecs(m_random.bounded(60, 86400));
        return m_time;
    }

    QRandomGenerator m_random;
    MeterImage m_image;
    ImageWriter m_writer;
    QDateTime m_time;
    QList<Written> m_written;
};

} // namespace

class RoundTripTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.*.debug=false"); }

    void recordingsComeBackAsWritten_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {11u, 12u, 13u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void recordingsComeBackAsWritten()
    {
        QFETCH(quint32, seed);
        Generator g(seed);
        for (int i = 0; i < 12; ++i)
            QVERIFY(g.addField(g.fieldRandomLength()));
        for (int i = 0; i < 4; ++i)
            QVERIFY(g.addAudio(g.audioRandomLength()));
        // The length depends on where the next audio recording would begin, so it has to be
        // computed after the random ones are in.
        QVERIFY(g.addAudio(g.audioBytesToSectorEnd())); // ends on the last byte of a sector
        QVERIFY(g.addAudio(500));                       // so the next starts a sector further
        QVERIFY(g.addField(g.largestFitting(true)));    // the field area filled to its end
        QVERIFY(g.addAudio(g.largestFitting(false)));   // and the audio area
        // With both areas full, even the shortest recording must be refused.
        QVERIFY(!g.addField(1));
        QVERIFY(!g.addAudio(1));

        SimulatorOptions options;
        options.live = false;
        SimulatedDevice device(std::make_unique<VirtualMeter>(g.image(), options));
        EventLog log;
        // Watching begins before start() so that no signal is missed.
        log.watch(&device, &KorvaneDevice::hasAllHeadersChanged, "hasAllHeadersChanged");
        device.start();
        // The value is false even though the catalogue is complete: tst_session.cpp waits for the
        // same event and then finds hasAllHeaders() true.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("hasAllHeadersChanged false"), 20000);

        QList<Written> expected = g.written();
        std::sort(expected.begin(), expected.end(),
                  [](const Written& a, const Written& b) { return a.start > b.start; });
        const QList<QObject*> entries = device.dataEntries();
        // Checked before the loop, which uses one index for both lists.
        QCOMPARE(entries.size(), expected.size());

        for (int i = 0; i < entries.size(); ++i) {
            auto entry = qobject_cast<DataEntry*>(entries[i]);
            const Written& w = expected[i];
            QCOMPARE(entry->absoluteAddress(), ulong(w.address));
            QCOMPARE(entry->dateTime().toUTC(), w.start);
            QCOMPARE(entry->type(), w.field ? DataEntry::Field : DataEntry::Audio);
            // load() only starts the read; the wait below runs the event loop until the data is
            // in.
            QVERIFY(entry->load(&device));
            QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), 30000);
            QVERIFY(entry->isValid());
            if (w.field) {
                const QList<FieldReading*> readings =
                    qobject_cast<FieldDataEntry*>(entry)->fieldReadings();
                QCOMPARE(readings.size(), w.readings.size());
                QDateTime time = w.start;
                for (int k = 0; k < readings.size(); ++k) {
                    // Steps add up from the start stamp, and the first one counts too: steps 5 and
                    // 3 after 06:00:00 give 06:00:05 and 06:00:08.
                    time = time.addSecs(w.readings[k].step);
                    if (readings[k]->dateTime() != time ||
                        readings[k]->EField() !=
                            FieldReading::valueFromCode(uint8_t(w.readings[k].eCode), false) ||
                        readings[k]->HField() !=
                            FieldReading::valueFromCode(uint8_t(w.readings[k].hCode), false))
                        QFAIL(qPrintable(QString("recording at 0x%1: reading %2 differs")
                                             .arg(w.address, 0, 16)
                                             .arg(k)));
                }
            } else {
                // The entry holds expanded and cut samples rather than codes, so the written codes
                // go through the same two steps before comparing.
                const QByteArray samples = AudioDataEntry::cutSamples(
                    AudioDataEntry::expandSamples(w.codes), AudioDataEntry::CutBytes);
                QVERIFY2(qobject_cast<AudioDataEntry*>(entry)->rawData() == samples,
                         qPrintable(QString("audio at 0x%1 differs").arg(w.address, 0, 16)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(RoundTripTest)
#include "tst_roundtrip.moc"

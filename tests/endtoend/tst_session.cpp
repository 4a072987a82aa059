// SPDX-License-Identifier: GPL-3.0-or-later
// The meter session end to end against the virtual meter: attach, handshake, catalogue, every
// recording loaded and decoded equal to what was written into the meter's memory, the live
// recording followed, a whole memory block read back, unplug and re-attach.

#include "EventLog.h"
#include "MeterFixture.h"
#include "RandomRecordings.h"
#include "SimulatedTransport.h"

#include "AudioDataEntry.h"
#include "FetchDataEntries.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "KorvaneDevice.h"
#include "ReadBlockMemory.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using MeterFixture::Recording;
using MeterFixture::utc;
using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

namespace {

constexpr int Bound = 20000;

// Recordings of very different lengths: short ones, one crossing several sectors, audio
// crossing a sector, one of a single reading.
QList<Recording> sampleRecordings()
{
    QList<Recording> r;
    r.append({true, utc(12, 10, 8), randomReadings(50, 1), {}});
    r.append({true, utc(12, 10, 9), randomReadings(40000, 2), {}});
    r.append({true, utc(12, 11, 7, 30), randomReadings(1, 3), {}});
    r.append({false, utc(12, 11, 9), {}, randomCodes(70000, 4)});
    r.append({false, utc(12, 12, 14), {}, randomCodes(1000, 5)});
    r.append({true, utc(12, 13, 6), randomReadings(3000, 6), {}});
    return r;
}

// The recordings in a meter of a known identity.
MeterImage identifiedImageOf(const QList<Recording>& recordings)
{
    MeterImage image;
    image.setIdentity(1234567, 7654321, 3);
    return MeterFixture::imageOf(recordings, image);
}

std::unique_ptr<VirtualMeter> meterOf(const MeterImage& image, bool live = false,
                                      bool isPublic = false, int delayMs = 0)
{
    SimulatorOptions options;
    options.live = live;
    options.isPublic = isPublic;
    options.delayMs = delayMs;
    return std::make_unique<VirtualMeter>(image, options);
}

} // namespace

class SessionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimulatedDevice> m_device;
    EventLog m_log;

    void attach(std::unique_ptr<VirtualMeter> meter)
    {
        m_log.clear();
        m_device = std::make_unique<SimulatedDevice>(std::move(meter));
        m_device->setIntervals(1000, 50);
        m_log.watch(m_device.get(), &Device::connected, "connected");
        m_log.watch(m_device.get(), &Device::disconnected, "disconnected");
        m_log.watch(m_device.get(), &KorvaneDevice::deviceIDChanged, "deviceIDChanged");
        m_log.watch(m_device.get(), &KorvaneDevice::hasAllHeadersChanged, "hasAllHeadersChanged");
        m_device->start();
    }

    bool waitForCatalogue(int count = 1)
    {
        return QTest::qWaitFor([&] { return m_log.count("hasAllHeadersChanged false") >= count; },
                               Bound);
    }

    template<class Entry> QList<Entry*> entries()
    {
        QList<Entry*> list;
        for (QObject* o : m_device->dataEntries()) {
            if (auto e = qobject_cast<Entry*>(o))
                list.append(e);
        }
        return list;
    }

    static bool load(DataEntry* entry, Device* device, bool force = false)
    {
        if (!entry->load(device, force))
            return false;
        return QTest::qWaitFor([entry] { return entry->isLoaded(); }, Bound);
    }

    static void compareField(FieldDataEntry* entry, const Recording& r, bool isPublic)
    {
        const QList<FieldReading*> readings = entry->fieldReadings();
        QCOMPARE(readings.size(), r.readings.size());
        QDateTime time = r.start;
        for (int i = 0; i < readings.size(); ++i) {
            time = time.addSecs(r.readings[i].step);
            QCOMPARE(readings[i]->dateTime().toMSecsSinceEpoch(), time.toMSecsSinceEpoch());
            QCOMPARE(readings[i]->EField(),
                     FieldReading::valueFromCode(uint8_t(r.readings[i].eCode), isPublic));
            QCOMPARE(readings[i]->HField(),
                     FieldReading::valueFromCode(uint8_t(r.readings[i].hCode), isPublic));
        }
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.*.debug=false"); }
    void cleanup()
    {
        m_device.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void handshakeIdentifiesTheMeter()
    {
        auto meter = meterOf(identifiedImageOf({}), false, true);
        meter->setClockOffsetMs(-3600 * 1000); // the meter's clock is an hour behind
        VirtualMeter* raw = meter.get();
        attach(std::move(meter));
        QVERIFY(waitForCatalogue());
        QCOMPARE(m_log.events().mid(0, 2), QStringList({"deviceIDChanged", "connected"}));
        QCOMPARE(m_device->deviceID()->barcode(), 1234567u);
        QCOMPARE(m_device->deviceID()->databaseID(), 7654321u);
        QCOMPARE(int(m_device->deviceID()->hardwareVersion()), 3);
        QVERIFY(m_device->deviceID()->id().startsWith("87d612b1cb7403"));
        QCOMPARE(m_device->bootloaderVersion()->humanize(), QString("1.2.0"));
        QCOMPARE(m_device->codeVersion()->humanize(), QString("3.1.0"));
        QVERIFY(m_device->isPublic());
        // The handshake set the meter's clock (to the computer's time plus the 3 s it takes).
        QVERIFY(qAbs(m_device->withMeter([](VirtualMeter* m) { return m->clockOffsetMs(); })) <
                10000);
        QVERIFY(m_device->dataEntries().isEmpty());
        QVERIFY(m_device->hasAllHeaders());
        Q_UNUSED(raw);
    }

    void everyRecordingReadsBackAsWritten()
    {
        const QList<Recording> recordings = sampleRecordings();
        attach(meterOf(identifiedImageOf(recordings)));
        QVERIFY(waitForCatalogue());

        // Newest first, one entry per recording.
        QList<Recording> expected = recordings;
        std::sort(expected.begin(), expected.end(),
                  [](const Recording& a, const Recording& b) { return a.start > b.start; });
        const QList<QObject*> listed = m_device->dataEntries();
        QCOMPARE(listed.size(), expected.size());
        for (int i = 0; i < listed.size(); ++i) {
            auto entry = qobject_cast<DataEntry*>(listed[i]);
            QCOMPARE(entry->dateTime(), expected[i].start.toLocalTime());
            QCOMPARE(entry->type(), expected[i].field ? DataEntry::Field : DataEntry::Audio);
            QVERIFY(load(entry, m_device.get()));
            QVERIFY(entry->isValid());
            if (expected[i].field) {
                compareField(qobject_cast<FieldDataEntry*>(entry), expected[i], false);
            } else {
                const QByteArray samples = AudioDataEntry::cutSamples(
                    AudioDataEntry::expandSamples(expected[i].codes), AudioDataEntry::CutBytes);
                QCOMPARE(qobject_cast<AudioDataEntry*>(entry)->rawData(), samples);
            }
            if (QTest::currentTestFailed())
                return;
        }
    }

    void liveRecordingGrowsOnEachForcedLoad()
    {
        QList<Recording> recordings = {{true, utc(12, 12, 10), randomReadings(20, 7), {}}};
        attach(meterOf(identifiedImageOf(recordings), true));
        QVERIFY(waitForCatalogue());
        auto newest = entries<FieldDataEntry>().first();
        QVERIFY(load(newest, m_device.get()));
        int previous = newest->fieldReadings().size();
        QVERIFY(previous >= 20);
        for (int round = 0; round < 3; ++round) {
            m_device->withMeter([](VirtualMeter* m) {
                m->advanceLiveTime(5);
                return 0;
            });
            QVERIFY(load(newest, m_device.get(), true));
            const int now = newest->fieldReadings().size();
            QVERIFY2(now >= previous + 5, qPrintable(QString("%1 -> %2").arg(previous).arg(now)));
            previous = now;
        }
    }

    void wholeExternalBlockReadsBackTheImage()
    {
        const MeterImage image = identifiedImageOf(sampleRecordings());
        attach(meterOf(image));
        QVERIFY(waitForCatalogue());
        ReadBlockMemory read(m_device->memoryBlock(ExternalMemory), Device::FLASH);
        // The bytes arrive through a queued connection; the read is done with once the device
        // reports its last exchange received.
        QList<QByteArray> delivered;
        QObject::connect(
            &read, &ReadMemory::dataReceived, this,
            [&delivered](Device*, QByteArray data) { delivered.append(data); },
            Qt::QueuedConnection);
        bool done = false;
        QObject::connect(
            &read, &Message::received, this, [&] { done = !delivered.isEmpty(); },
            Qt::QueuedConnection);
        m_device->send(&read);
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(delivered.size(), 1);
        const QByteArray bytes = delivered.first();
        QCOMPARE(bytes.size(), image.external().size());
        QVERIFY(bytes == image.external());
    }

    // The catalogue stays whole while the meter is away. The next connection's catalogue
    // replaces it, and the old one goes with its entries: a meter plugged in again and again
    // leaves one catalogue, not one per attachment.
    void reattachReplacesTheOldCatalogue()
    {
        const QList<Recording> recordings = sampleRecordings().mid(0, 3);
        const MeterImage image = identifiedImageOf(recordings);
        attach(meterOf(image));
        QVERIFY(waitForCatalogue());
        QPointer<FetchDataEntries> oldCatalogue = m_device->catalogue();
        QPointer<FieldDataEntry> old = entries<FieldDataEntry>().last();
        QVERIFY(load(old, m_device.get()));
        const int readings = old->fieldReadings().size();

        m_device->plug(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("disconnected"), Bound);
        // The session announces its catalogue gone before the link reports itself down.
        QCOMPARE(m_log.events().mid(m_log.events().indexOf("disconnected") - 1),
                 QStringList({"hasAllHeadersChanged false", "disconnected"}));
        // The catalogue is kept while the meter is away.
        QCOMPARE(m_device->catalogue(), oldCatalogue.data());
        QCOMPARE(m_device->dataEntries().size(), recordings.size());
        QVERIFY(old);

        m_device->plug(meterOf(image));
        QVERIFY(waitForCatalogue(3));
        QCOMPARE(m_log.count("connected"), 2);
        QVERIFY(!old);
        QVERIFY(!oldCatalogue);
        QCOMPARE(m_device->dataEntries().size(), recordings.size());
        auto* fresh = entries<FieldDataEntry>().last();
        QVERIFY(load(fresh, m_device.get()));
        QCOMPARE(fresh->fieldReadings().size(), readings);
    }

    void loadFailsWhenTheMeterGoesAway()
    {
        // With a link delay like a real one's, the long recording takes seconds to read.
        attach(meterOf(identifiedImageOf(sampleRecordings()), false, false, 1));
        QVERIFY(waitForCatalogue());
        // The 40000-reading recording (newest first, it is the third field entry; the second
        // holds a single reading, which a read can finish before the meter is gone).
        FieldDataEntry* big = nullptr;
        for (FieldDataEntry* e : entries<FieldDataEntry>()) {
            if (e->dateTime() == utc(12, 10, 9))
                big = e;
        }
        QVERIFY(big);
        QCOMPARE(big->fieldReadings().size(), 0);
        QSignalSpy loading(big, &DataEntry::loadingChanged);
        QVERIFY(big->load(m_device.get()));
        m_device->plug(nullptr);
        // The read fails at the link: the entry leaves the loading state, not loaded, and a
        // later load sends again.
        QTRY_VERIFY_WITH_TIMEOUT(!big->isLoading(), Bound);
        QVERIFY(!big->isLoaded());
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "tst_session.moc"

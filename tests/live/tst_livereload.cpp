// SPDX-License-Identifier: GPL-3.0-or-later
// The live reload of the recording that the meter is still writing, through the device and the
// virtual meter, as the field pane does it once a second (here back to back): each tick reads
// only what is new over the link, the readings equal a fresh read and decode of the whole
// recording, and following the recording for 600 ticks, with the pane's series and an export
// in between, leaves the memory where it was after the first tick.

#include "SimulatedTransport.h"

#include "CommaSeparatedExporter.h"
#include "EFieldGraphSeries.h"
#include "ExposureGraphSeries.h"
#include "FieldDataEntry.h"
#include "FieldReading.h"
#include "FieldSample.h"
#include "FieldTextWriter.h"
#include "HFieldGraphSeries.h"
#include "KorvaneDevice.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ASAN 1
#endif
#ifdef KORVANE_ASAN
// From the sanitizer's allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using SimulatedDevice = SimulatedTransport<KorvaneDevice>;

namespace {

// The first sector of the field area holds 16 380 readings of a recording that starts there:
// ten ticks in, the recording goes on in the next sector.
constexpr int FirstReadings = 16370;
// Far from where the vertex lists would have to grow for the 600 ticks: arrays grow by doubling,
// and one doubling of the three series' lists would be most of the tolerance.
constexpr int LongReadings = 20000;
constexpr int Bound = 20000;

MeterImage imageWithRecording(int readings)
{
    MeterImage image;
    ImageWriter writer(&image);
    QVector<ImageWriter::Reading> list(readings);
    for (int i = 0; i < readings; ++i)
        list[i] = {i == 0 ? 0 : 1, 60 + i % 90, 150 - i % 70};
    QString error;
    if (!writer.addFieldRecording(QDateTime(QDate(2026, 12, 1), QTime(6, 0), Qt::UTC), list,
                                  &error))
        qFatal("%s", qPrintable(error));
    return image;
}

// The process's resident size. Under the address sanitizer freed memory waits in quarantine
// and the resident size only grows; there the heap in use, as the sanitizer counts it, stands
// for it.
qint64 memoryInUse()
{
#ifdef KORVANE_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
#endif
}

bool sameReadings(const QList<FieldReading*>& a, const QList<FieldReading*>& b, QString* why)
{
    if (a.size() != b.size()) {
        *why = QString("%1 readings instead of %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        if (a[i]->msecsSinceEpoch() != b[i]->msecsSinceEpoch() ||
            a[i]->EField() != b[i]->EField() || a[i]->HField() != b[i]->HField() ||
            a[i]->AlarmState() != b[i]->AlarmState() || a[i]->SixMinAvg() != b[i]->SixMinAvg()) {
            *why = QString("reading %1 differs").arg(i);
            return false;
        }
    }
    return true;
}

// A device on a virtual meter whose newest field recording grows when told to.
class LiveMeter
{
public:
    explicit LiveMeter(int readings)
    {
        SimulatorOptions options;
        options.live = true;
        device = std::make_unique<SimulatedDevice>(
            std::make_unique<VirtualMeter>(imageWithRecording(readings), options));
    }

    bool start()
    {
        QSignalSpy headers(device.get(), &KorvaneDevice::hasAllHeadersChanged);
        device->start();
        if (!headers.wait(Bound) || device->dataEntries().isEmpty())
            return false;
        entry = qobject_cast<FieldDataEntry*>(device->dataEntries().first());
        return entry && reload(entry);
    }

    // One tick of the field pane: a forced load, and the event loop's deferred deletions.
    bool reload(FieldDataEntry* which)
    {
        QSignalSpy loaded(which, &DataEntry::loaded);
        if (!which->load(device.get(), true) || !loaded.wait(Bound))
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }

    // The meter writes about one more reading (the wall clock may add another).
    void grow()
    {
        device->withMeter([](VirtualMeter* meter) {
            meter->advanceLiveTime(1);
            return 0;
        });
    }
    int exchanges()
    {
        return device->withMeter([](VirtualMeter* meter) { return meter->exchangeCount(); });
    }

    std::unique_ptr<SimulatedDevice> device;
    FieldDataEntry* entry = nullptr;
};

} // namespace

class LiveReloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules("korvane.*.debug=false"); }

    void eachTickReadsOnlyWhatIsNew()
    {
        LiveMeter meter(FirstReadings);
        QVERIFY(meter.start());
        QCOMPARE(meter.entry->fieldReadings().size(), FirstReadings);

        for (int tick = 0; tick < 30; ++tick) {
            meter.grow();
            const int readings = meter.entry->fieldReadings().size();
            const int before = meter.exchanges();
            QVERIFY(meter.reload(meter.entry));
            const int exchanges = meter.exchanges() - before;
            const int added = meter.entry->fieldReadings().size() - readings;
            // One reply holds up to 14 readings; the jump to the next sector costs one more.
            QVERIFY2(added >= 1 && added <= 3,
                     qPrintable(QString("tick %1: %2 readings").arg(tick).arg(added)));
            QVERIFY2(exchanges >= 1 && exchanges <= 2,
                     qPrintable(QString("tick %1: %2 exchanges").arg(tick).arg(exchanges)));
        }
        QVERIFY(meter.entry->fieldReadings().size() > FirstReadings + 10); // in the next sector

        // The same recording read afresh, from its first byte, and decoded whole.
        FieldDataEntry fresh(meter.entry->dateTime().toUTC(), meter.entry->absoluteAddress(),
                             meter.entry->isFieldDataPublic());
        QVERIFY(meter.reload(&fresh));
        const QList<FieldReading*> whole = fresh.fieldReadings();
        QList<FieldReading*> followed = meter.entry->fieldReadings();
        QVERIFY(followed.size() <= whole.size());
        QString why;
        QVERIFY2(sameReadings(followed, whole.mid(0, followed.size()), &why), qPrintable(why));
    }

    void memoryStaysBoundedOverManyTicks()
    {
        LiveMeter meter(LongReadings);
        QVERIFY(meter.start());
        EFieldGraphSeries eField;
        HFieldGraphSeries hField;
        ExposureGraphSeries exposure;
        const std::initializer_list<FieldGraphSeries*> pane{&eField, &hField, &exposure};
        for (FieldGraphSeries* series : pane)
            series->setFieldEntry(meter.entry);

        meter.grow();
        QVERIFY(meter.reload(meter.entry));
        const qint64 afterFirst = memoryInUse();
        QVERIFY(afterFirst > 0);
        for (int tick = 2; tick <= 600; ++tick) {
            meter.grow();
            QVERIFY(meter.reload(meter.entry));
        }
        const qint64 afterAll = memoryInUse();

        // One reading object for each reading, and nothing else left behind.
        const QList<FieldReading*> readings = meter.entry->fieldReadings();
        QVERIFY(readings.size() >= LongReadings + 600);
        QCOMPARE(
            meter.entry->findChildren<FieldReading*>(QString(), Qt::FindDirectChildrenOnly).size(),
            readings.size());
        QVERIFY2(afterAll <= afterFirst + afterFirst / 10,
                 qPrintable(QString("%1 kB in use after the first tick, %2 kB after 600")
                                .arg(afterFirst / 1024)
                                .arg(afterAll / 1024)));

        // The series followed every tick to what a rebuild gives now.
        for (FieldGraphSeries* series : pane) {
            const QVector<QPointF> followed = series->vertices();
            series->setFieldEntry(meter.entry);
            QCOMPARE(followed.size(), 2 * (readings.size() - 1));
            QVERIFY(followed == series->vertices());
        }
    }

    // An export asked for during the live reload shows the recording as it was when it was
    // asked for, whatever readings the ticks that follow replace before its text is ready.
    void anExportDuringTheReloadShowsItsMoment()
    {
        LiveMeter meter(FirstReadings);
        QVERIFY(meter.start());
        CommaSeparatedExporter exporter;
        QSignalSpy ready(&exporter, &FieldDataExporter::dataReady);
        for (int round = 0; round < 5; ++round) {
            const QList<FieldReading*> now = meter.entry->fieldReadings();
            const QByteArray expected = FieldTextWriter(",").document(
                FieldSample::of(now), now.first()->IsFieldReadingPublic(), true);
            exporter.format(meter.entry, true);
            for (int tick = 0; tick < 3; ++tick) {
                meter.grow();
                QVERIFY(meter.reload(meter.entry));
            }
            QVERIFY(!ready.isEmpty() || ready.wait(Bound));
            QCOMPARE(ready.takeFirst().at(1).toByteArray(), expected);
            QVERIFY(meter.entry->fieldReadings().size() > now.size());
        }
    }
};

QTEST_GUILESS_MAIN(LiveReloadTest)
#include "tst_livereload.moc"

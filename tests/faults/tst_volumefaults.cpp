// SPDX-License-Identifier: GPL-3.0-or-later
// The meter at the limits of its memory: ten thousand recordings of one reading each, and a
// single recording that fills the whole field area. The catalogue lists every one, in bounded
// time, and the recordings read back as written.

#include "FaultFixture.h"

#include "FieldDataEntry.h"
#include "FieldReading.h"

#include "MeterLayout.h"

using namespace faults;

// Each test writes recordings into a MeterImage, serves that image through a FaultDevice and waits
// for the catalogue before it looks at any entry. Entries list only what was found, so their
// readings are there only after load() has returned true. The tests share m_device, which
// cleanup() destroys after each one, and the expected values are worked out again from the
// formulas or data used for writing.
class VolumeFaultsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FaultDevice> m_device;

    bool load(DataEntry* entry)
    {
        // A load that is refused returns false at once. Otherwise qWaitFor keeps the event loop
        // running until the entry is loaded or two minutes have passed.
        return entry->load(m_device.get()) &&
               QTest::qWaitFor([entry] { return entry->isLoaded(); }, 120000);
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    }
    void cleanup()
    {
        m_device.reset();
        // Deferred deletions wait for an event loop, so they are forced here and nothing from this
        // device lingers into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void tenThousandTinyRecordings()
    {
        constexpr int Count = 10000;
        MeterImage image;
        ImageWriter writer(&image);
        const QDateTime first = utc(1, 0);
        QString error;
        for (int i = 0; i < Count; ++i) {
            // Codes wrap at 255, so they stay within 0 to 254: recording 9999 gets the first code
            // 54.
            const ImageWriter::Reading reading{1, i % 255, (i * 7) % 255};
            QVERIFY2(writer.addFieldRecording(first.addSecs(60 * i), {reading}, &error),
                     qPrintable(error));
        }

        m_device = std::make_unique<FaultDevice>(meterOf(image));
        m_device->start();
        QVERIFY(waitForCatalogue(m_device.get(), 240000));
        const QList<QObject*> entries = m_device->dataEntries();
        QCOMPARE(entries.size(), Count);
        // Newest first, one per recording.
        for (int i = 0; i < Count; ++i) {
            auto* entry = qobject_cast<FieldDataEntry*>(entries.at(i));
            QVERIFY(entry);
            QCOMPARE(entry->dateTime(), first.addSecs(60 * (Count - 1 - i)));
        }
        for (int i : {0, Count / 2, Count - 1}) {
            auto* entry = qobject_cast<FieldDataEntry*>(entries.at(i));
            QVERIFY(load(entry));
            QVERIFY(entry->isValid());
            QCOMPARE(entry->fieldReadings().size(), 1);
            // The list runs backwards against the writing order: row 0 is recording 9999, whose
            // code is 54.
            const int written = Count - 1 - i;
            QCOMPARE(entry->fieldReadings().first()->EField(),
                     FieldReading::valueFromCode(uint8_t(written % 255), false));
        }
    }

    void oneRecordingFillsTheFieldArea()
    {
        MeterImage image;
        ImageWriter writer(&image);
        // The most readings that fit: one more does not.
        int count = (MeterLayout::FieldAreaEnd - MeterLayout::FieldAreaStart) / 4;
        // An end of 0 means the recording does not fit. The start value, four bytes a reading, is
        // lowered until one does.
        while (count > 0 && writer.fieldRecordingEnd(count) == 0)
            --count;
        QVERIFY(count > 250000);
        QCOMPARE(writer.fieldRecordingEnd(count + 1), 0u);
        const QVector<ImageWriter::Reading> written = readings(count, 7);
        const QDateTime start = utc(2, 0);
        QString error;
        QVERIFY2(writer.addFieldRecording(start, written, &error), qPrintable(error));

        m_device = std::make_unique<FaultDevice>(meterOf(image));
        m_device->start();
        QVERIFY(waitForCatalogue(m_device.get()));
        QCOMPARE(m_device->dataEntries().size(), 1);
        auto* entry = qobject_cast<FieldDataEntry*>(m_device->dataEntries().first());
        QVERIFY(entry);
        QVERIFY(load(entry));
        QVERIFY(entry->isValid());
        const QList<FieldReading*> readings = entry->fieldReadings();
        QCOMPARE(readings.size(), count);
        // The last reading's time is the start plus every step, its own included, so one skipped
        // step would show here.
        qint64 msecs = start.toMSecsSinceEpoch();
        for (int i = 0; i < count; ++i)
            msecs += qint64(written[i].step) * 1000;
        QCOMPARE(readings.last()->msecsSinceEpoch(), msecs);
        QCOMPARE(readings.last()->HField(),
                 FieldReading::valueFromCode(uint8_t(written.last().hCode), false));
    }
};

QTEST_GUILESS_MAIN(VolumeFaultsTest)
#include "tst_volumefaults.moc"

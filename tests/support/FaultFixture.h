// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fault tests share: a session on a virtual meter whose replies can also be altered on
// their way in, meter images with recordings, and the checks every fault must pass: each message
// queued by the test gets exactly one final notification, no entry stays loading, and the
// session comes back with a working meter.

#include "EventLog.h"
#include "MeterFixture.h"
#include "SimulatedTransport.h"

#include "DataEntry.h"
#include "FetchDataEntries.h"
#include "FieldDataEntry.h"
#include "KorvaneDevice.h"
#include "Message.h"

#include "ImageWriter.h"
#include "MeterImage.h"
#include "SimulatorOptions.h"
#include "VirtualMeter.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <memory>

// The session over a virtual meter, with a hook that can change each report the meter sends.
class FaultDevice : public SimulatedTransport<KorvaneDevice>
{
public:
    using ReportFilter = std::function<void(unsigned char* report)>;

    explicit FaultDevice(std::unique_ptr<VirtualMeter> meter)
        : SimulatedTransport<KorvaneDevice>(std::move(meter))
    {
        // A stalled transfer gives up after five intervals: half a second here.
        setIntervals(100, 20);
    }
    ~FaultDevice() override { stopAndWait(); }

    // Called on the worker thread for every report read, before the session sees it.
    void setReportFilter(ReportFilter filter)
    {
        QMutexLocker l(&m_filterLock);
        m_filter = std::move(filter);
    }

protected:
    int readRaw(void* data, int length) override
    {
        const int n = SimulatedTransport<KorvaneDevice>::readRaw(data, length);
        QMutexLocker l(&m_filterLock);
        if (n > 0 && m_filter)
            m_filter(static_cast<unsigned char*>(data));
        return n;
    }

private:
    QMutex m_filterLock;
    ReportFilter m_filter;
};

// Counts the final notifications of messages the test queues, through queued calls: sent() or
// sendFailed() for a message without a reply, received(), receiveFailed() or sendFailed() for
// one with a reply.
class FinalNotices : public QObject
{
public:
    void watch(Message* message)
    {
        m_counts.insert(message, 0);
        const auto q = Qt::QueuedConnection;
        if (!message->expectsResponse())
            connect(
                message, &Message::sent, this, [this, message] { ++m_counts[message]; }, q);
        connect(
            message, &Message::received, this, [this, message] { ++m_counts[message]; }, q);
        connect(
            message, &Message::sendFailed, this, [this, message](uchar) { ++m_counts[message]; },
            q);
        connect(
            message, &Message::receiveFailed, this, [this, message](uchar) { ++m_counts[message]; },
            q);
    }
    int count(Message* message) const { return m_counts.value(message); }
    bool allAnswered() const
    {
        for (int n : m_counts) {
            if (n < 1)
                return false;
        }
        return true;
    }
    bool noneAnsweredTwice() const
    {
        for (int n : m_counts) {
            if (n > 1)
                return false;
        }
        return true;
    }

private:
    QHash<Message*, int> m_counts;
};

namespace faults {

constexpr int Bound = 30000; // ms; every wait of the fault tests is bounded by this or less

// A time stamp in October 2026, in UTC.
inline QDateTime utc(int day, int hour, int minute = 0, int second = 0)
{
    return MeterFixture::utc(10, day, hour, minute, second);
}

inline QVector<ImageWriter::Reading> readings(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    QVector<ImageWriter::Reading> r(n);
    for (ImageWriter::Reading& reading : r) {
        reading.step = random.bounded(1, 255);
        reading.eCode = random.bounded(0, 255);
        reading.hCode = random.bounded(0, 255);
    }
    return r;
}

// Five recordings: short field ones, one long enough to take thousands of exchanges to read
// (the third field entry, newest first), and a voice note.
inline MeterImage sampleImage()
{
    MeterImage image;
    image.setIdentity(1234567, 7654321, 3);
    ImageWriter writer(&image);
    QString error;
    bool ok = writer.addFieldRecording(utc(10, 8), readings(30, 1), &error) &&
              writer.addFieldRecording(utc(10, 9), readings(40000, 2), &error) &&
              writer.addFieldRecording(utc(11, 7), readings(5, 3), &error) &&
              writer.addAudioRecording(utc(11, 9), QByteArray(9000, char(0x40)), &error) &&
              writer.addFieldRecording(utc(12, 6), readings(12, 4), &error);
    if (!ok)
        qFatal("fault image: %s", qPrintable(error));
    return image;
}
inline const QDateTime LongRecordingStart = utc(10, 9);

inline std::unique_ptr<VirtualMeter> meterOf(const MeterImage& image,
                                             std::function<void(SimulatorOptions*)> faults = {})
{
    SimulatorOptions options;
    options.live = false;
    options.rejoinMs = 200;
    if (faults)
        faults(&options);
    return std::make_unique<VirtualMeter>(image, options);
}

// Records the session's connection and catalogue signals, through queued calls.
inline void watchSession(EventLog& log, KorvaneDevice* device)
{
    log.watch(device, &Device::connected, "connected");
    log.watch(device, &Device::disconnected, "disconnected");
    log.watch(device, &KorvaneDevice::hasAllHeadersChanged, "hasAllHeadersChanged");
}

// The entry that starts at start, in the session's current catalogue.
inline DataEntry* entryAt(KorvaneDevice* device, const QDateTime& start)
{
    for (QObject* o : device->dataEntries()) {
        auto* entry = qobject_cast<DataEntry*>(o);
        if (entry && entry->dateTime() == start)
            return entry;
    }
    return nullptr;
}

// The long recording of sampleImage() loads from the session's catalogue, all of it. A failed
// check returns from here: the caller ends too, as QtTest records the failure.
inline void longRecordingReadsThrough(KorvaneDevice* device)
{
    auto* entry = qobject_cast<FieldDataEntry*>(entryAt(device, LongRecordingStart));
    QVERIFY(entry);
    QVERIFY(entry->load(device));
    QTRY_VERIFY_WITH_TIMEOUT(entry->isLoaded(), Bound);
    QVERIFY(entry->isValid());
    QCOMPARE(entry->fieldReadings().size(), 40000);
}

inline bool waitForCatalogue(KorvaneDevice* device, int timeoutMs = Bound)
{
    return MeterFixture::waitForCatalogue(device, timeoutMs);
}

// How many exchanges the meter has made once the session's handshake and its catalogue walk
// are done: a fault set after more exchanges hits what comes next (a recording read).
inline int exchangesForHandshakeAndCatalogue(const MeterImage& image)
{
    FaultDevice device(meterOf(image));
    device.start();
    if (!waitForCatalogue(&device))
        qFatal("fault image: no catalogue");
    return MeterFixture::completedExchanges(&device);
}

// True once none of the entries is loading (entries that are gone count as settled).
inline bool noneLoading(const QList<QPointer<DataEntry>>& entries)
{
    for (const QPointer<DataEntry>& entry : entries) {
        if (entry && entry->isLoading())
            return false;
    }
    return true;
}

inline QList<QPointer<DataEntry>> entriesOf(KorvaneDevice* device)
{
    QList<QPointer<DataEntry>> list;
    for (QObject* o : device->dataEntries())
        list.append(qobject_cast<DataEntry*>(o));
    return list;
}

} // namespace faults

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests that put recordings into a virtual meter share: the recordings as they go in,
// their time stamps, the meter image that holds them, and the session's progress against that
// meter (its catalogue complete, the exchanges it took).

#include "ImageWriter.h"
#include "MeterImage.h"
#include "VirtualMeter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTest>
#include <QVector>

namespace MeterFixture {

// One recording as a test writes it into a meter image.
struct Recording
{
    bool field = true;
    QDateTime start; // UTC
    QVector<ImageWriter::Reading> readings;
    QByteArray codes; // audio
};

// A time stamp in 2026, in UTC.
inline QDateTime utc(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Writes the recordings into image, oldest first as the meter writes them; addresses, when
// given, gets each one's address.
inline bool writeRecordings(MeterImage* image, const QList<Recording>& recordings, QString* error,
                            QList<quint32>* addresses = nullptr)
{
    ImageWriter writer(image);
    for (const Recording& r : recordings) {
        quint32 address = 0;
        const bool ok = r.field ? writer.addFieldRecording(r.start, r.readings, error, &address)
                                : writer.addAudioRecording(r.start, r.codes, error, &address);
        if (!ok)
            return false;
        if (addresses)
            addresses->append(address);
    }
    return true;
}

// image (an empty one by default, or one whose identity the test set) with the recordings.
inline MeterImage imageOf(const QList<Recording>& recordings, MeterImage image = MeterImage())
{
    QString error;
    if (!writeRecordings(&image, recordings, &error))
        qFatal("test image: %s", qPrintable(error));
    return image;
}

// The exchanges the session's meter has completed so far.
template<class Device> int completedExchanges(Device* device)
{
    return device->withMeter([](VirtualMeter* meter) { return meter->completedExchangeCount(); });
}

// Waits for the session to be connected with a complete catalogue. The walk sets its flag on
// the worker once it has handed over its last entry; the entries reach the list through queued
// calls, which are run here before returning.
template<class Device> bool waitForCatalogue(Device* device, int timeoutMs)
{
    const bool complete = QTest::qWaitFor(
        [device] { return device->isConnected() && device->hasAllHeaders(); }, timeoutMs);
    QCoreApplication::sendPostedEvents();
    return complete;
}

} // namespace MeterFixture

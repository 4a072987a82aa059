// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starting a session and waiting for its complete catalogue, and stopping it again, the way a
// program that works on the recordings does it.

#include "KorvaneDevice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace CatalogueWait {

// Starts the device and waits (up to timeoutMs) until its catalogue is complete.
inline bool start(KorvaneDevice* device, int timeoutMs = 60000)
{
    QEventLoop loop;
    QObject::connect(device, &KorvaneDevice::hasAllHeadersChanged, &loop, [&] {
        if (device->hasAllHeaders())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    device->start();
    if (!device->hasAllHeaders())
        loop.exec();
    // The walk posts each entry before it sets the flag: deliver what is posted.
    QCoreApplication::sendPostedEvents();
    return device->hasAllHeaders();
}

// Stops the device and waits until its worker has ended: a worker counts as finished while it is
// still announcing it, and the wait's own connection must not go while it does.
inline void stop(Device* device)
{
    QEventLoop loop;
    QObject::connect(device, &QThread::finished, &loop, &QEventLoop::quit);
    device->stop();
    if (!device->isFinished())
        loop.exec();
    device->wait();
}

} // namespace CatalogueWait

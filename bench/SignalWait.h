// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DeviceStatus.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until a signal arrives, for the benchmarks that go through the device's
// worker thread or an exporter's. The wait is set up before the action that leads to the signal,
// so that a fast answer cannot be missed.
class SignalWait
{
public:
    // Connects to signal, runs action, and waits for the signal at most timeoutMs. True if it
    // came in time.
    template<class Sender, class Signal, class Action>
    static bool run(Sender* sender, Signal signal, Action&& action, int timeoutMs = 60000)
    {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool arrived = false;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        QObject::connect(sender, signal, &loop, [&] {
            arrived = true;
            loop.exit(0);
        });
        action();
        if (arrived) // emitted on this thread, inside the action
            return true;
        timer.start(timeoutMs);
        return loop.exec() == 0;
    }

    // Waits until the device's link is done with every message sent before. A read emits its
    // dataReceived() from inside the link's handling of its last reply, and the link tells it of
    // the received exchange after that: a read destroyed as soon as its data is in would be used
    // after its end. A status request goes through the same queue behind it, and its received()
    // comes last.
    template<class LinkDevice> static bool drain(LinkDevice* device, int timeoutMs = 60000)
    {
        DeviceStatus status;
        return run(
            &status, &Message::received, [&] { device->send(&status); }, timeoutMs);
    }
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AttachedMeter.h"
#include "Device.h"
#include "korvanehid_global.h"

#include <QList>
#include <QString>

// One way of reaching the meter: hidapi for a real one, or the in-process virtual meter. HIDDevice
// chooses one when it is created; TransportDevice forwards a device's six transport operations
// to it.
//
// open, close, write and read are called on the device's worker thread only; isAvailable and
// isOpen also from the thread that reads the device's properties, at the same time.
class KORVANEHID_EXPORT HidTransport
{
public:
    // How long read() waits for a report. Short, so that the engine checks its time-outs and
    // its stop flag often.
    static constexpr int ReadWaitMs = 20;

    virtual ~HidTransport();

    // True while a meter is attached. Cheap enough to be asked every 500 ms.
    virtual bool isAvailable() = 0;
    // The meters attached now, in the order of the bus (path and USB strings only); cheap
    // enough to be asked every 500 ms. Called on the worker thread (or before it starts).
    virtual QList<AttachedMeter> attached() = 0;
    // Which of the attached meters open() opens: empty for the first one. Worker thread only.
    void setPath(const QByteArray& path) { m_path = path; }
    QByteArray path() const { return m_path; }
    // Opens the attached meter (the one at path() when it is set): Success; NotConnected when
    // none is attached; Failed when it is there but cannot be opened.
    virtual Device::ErrorCode open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // After open() failed with Failed: one line for the user that says why the attached meter
    // cannot be opened and what mends it. Empty after any other outcome.
    virtual QString openProblem() const { return QString(); }
    // After open() failed with Failed: whether another program holds the meter (its lock).
    virtual bool isInUseElsewhere() const { return false; }
    // One 65-byte output report, report number 0 at byte 0. Bytes written (> 0), 0 when nothing
    // could be written yet, -1 when the meter is gone.
    virtual int write(const unsigned char* data, int length) = 0;
    // One 64-byte input report into data[0..63], waiting at most ReadWaitMs. Bytes read (> 0),
    // 0 when none arrived, -1 when the meter is gone.
    virtual int read(unsigned char* data, int length) = 0;

private:
    QByteArray m_path;
};

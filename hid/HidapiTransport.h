// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HidTransport.h"
#include "MeterLock.h"
#include "UsbIdentifiers.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>

struct hid_device_;

// The meter on the USB bus, through hidapi. hidapi is not thread-safe, so every call into it, by
// any instance, is made under one process-wide lock; a read holds it for at most ReadWaitMs.
class HidapiTransport : public HidTransport
{
public:
    explicit HidapiTransport(const UsbIdentifiers& ids);
    ~HidapiTransport() override;

    bool isAvailable() override;
    QList<AttachedMeter> attached() override;
    Device::ErrorCode open() override;
    void close() override;
    bool isOpen() const override { return m_open.load(); }
    QString openProblem() const override { return m_openProblem; }
    bool isInUseElsewhere() const override { return m_inUseElsewhere; }
    int write(const unsigned char* data, int length) override;
    int read(unsigned char* data, int length) override;

private:
    // The meters with our ids, one per path. Called under the lock.
    QList<AttachedMeter> enumerate() const;
    // The hidraw path of the meter to open (path() if it is attached, else the first one when
    // path() is empty), or empty. Called under the lock.
    QByteArray findMeter() const;
    // Logs why an attached meter cannot be opened; once, until the reason changes.
    void warnOpenFailed(const QString& warning);

    const UsbIdentifiers m_ids;
    hid_device_* m_handle = nullptr; // written under the lock, by the worker only
    QByteArray m_openPath;           // of the open meter; under the lock
    std::atomic<bool> m_open{false};
    // The last answer of isAvailable, given while another thread holds the lock for too long.
    std::atomic<bool> m_lastAvailable{false};
    // The last reason an attached meter could not be opened; logged once, until it changes,
    // the meter is opened or goes away.
    QString m_lastOpenError;
    QString m_openProblem;         // of the last open(), worker thread only
    bool m_inUseElsewhere = false; // the last open() met another program's lock
    // Held while the meter is open: one program at a time.
    MeterLock m_lock;
    // Since when opens have been refused for want of permission; invalid while they are not.
    // Written under the lock.
    QElapsedTimer m_permissionDenied;
};

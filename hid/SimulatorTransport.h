// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HidTransport.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <memory>
#include <vector>

class VirtualMeter;

// The in-process virtual meter, in place of the USB bus. The meter guards itself: isAttached and
// isOpen may be asked from any thread while the worker writes and reads. The meter can be
// swapped (unplugged, another plugged in) while a device runs on the transport.
class KORVANEHID_EXPORT SimulatorTransport : public HidTransport
{
public:
    // The virtual meter that KORVANE_SIMULATOR describes. A value that describes none is
    // reported once, as critical, and the transport then has no meter attached.
    static std::unique_ptr<SimulatorTransport> fromEnvironment();

    // meter may be null: no meter is attached.
    explicit SimulatorTransport(std::unique_ptr<VirtualMeter> meter);
    ~SimulatorTransport() override;

    // Attaches another meter (null: none); the one before leaves as if unplugged. Any thread.
    // The meter before is kept as long as the transport: the worker may be reading it right now.
    void plug(std::unique_ptr<VirtualMeter> meter);
    // Runs f on the meter attached now (null: none), under the transport's lock.
    template<class F> auto withMeter(F f)
    {
        QMutexLocker locker(&m_lock);
        return f(m_meter.get());
    }

    bool isAvailable() override;
    QList<AttachedMeter> attached() override;
    Device::ErrorCode open() override;
    void close() override;
    bool isOpen() const override { return m_open.load(); }
    int write(const unsigned char* data, int length) override;
    int read(unsigned char* data, int length) override;

private:
    VirtualMeter* meter();

    QMutex m_lock;
    std::unique_ptr<VirtualMeter> m_meter;
    std::vector<std::unique_ptr<VirtualMeter>> m_retired;
    std::atomic<bool> m_open{false};
};

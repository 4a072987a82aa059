// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A transport backed by an in-process virtual meter, for end-to-end tests of the session and the
// recorded data: ScriptedTransport's sibling that speaks to the meter's firmware model instead of
// a script. The meter can be swapped (unplug, plug in another) while the device runs.

#include "Device.h"
#include "VirtualMeter.h"

#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <vector>

template<class Base> class SimulatedTransport : public Base
{
public:
    explicit SimulatedTransport(std::unique_ptr<VirtualMeter> meter, QObject* parent = nullptr)
        : Base(parent), m_meter(std::move(meter))
    {
    }
    ~SimulatedTransport() override { this->stopAndWait(); }

    // Attaches another meter (null: none). The old one goes away as if unplugged.
    void plug(std::unique_ptr<VirtualMeter> meter)
    {
        QMutexLocker l(&m_lock);
        // The old meter is kept alive: the worker may be inside a read on it right now.
        if (m_meter)
            m_retired.push_back(std::move(m_meter));
        m_meter = std::move(meter);
    }
    // Runs f on the current meter (under the transport's lock); for observations in tests.
    template<class F> auto withMeter(F f)
    {
        QMutexLocker l(&m_lock);
        return f(m_meter.get());
    }
    void setIntervals(int communicationTimeout, int idleInterval)
    {
        this->setCommunicationTimeout(communicationTimeout);
        this->setIdleInterval(idleInterval);
    }
    using Base::sendReceivePacket;

protected:
    bool availableRaw() override
    {
        QMutexLocker l(&m_lock);
        return m_meter && m_meter->isAttached();
    }
    bool isConnectedRaw() override
    {
        QMutexLocker l(&m_lock);
        return m_open;
    }
    Device::ErrorCode connectRaw() override
    {
        QMutexLocker l(&m_lock);
        m_open = m_meter && m_meter->open();
        return m_open ? Device::Success : Device::NotConnected;
    }
    void disconnectRaw() override
    {
        QMutexLocker l(&m_lock);
        if (m_meter)
            m_meter->close();
        m_open = false;
    }
    int writeRaw(const void* data, int length) override
    {
        QMutexLocker l(&m_lock);
        return m_meter ? m_meter->write(static_cast<const unsigned char*>(data), length) : -1;
    }
    int readRaw(void* data, int length) override
    {
        VirtualMeter* meter;
        {
            QMutexLocker l(&m_lock);
            meter = m_meter.get();
        }
        return meter ? meter->read(static_cast<unsigned char*>(data), length, 20) : -1;
    }

private:
    QMutex m_lock;
    std::unique_ptr<VirtualMeter> m_meter;
    std::vector<std::unique_ptr<VirtualMeter>> m_retired;
    bool m_open = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Device.h"
#include "HidTransport.h"

// A device whose six transport operations go to a HidTransport as they are: the one place where
// the link's raw operations meet a transport. Base is Device or KorvaneDevice. A subclass
// overrides what it does otherwise (HIDDevice: which meter to open; MeterProbe: a transport its
// owner has opened and keeps). The transport is not owned and must outlive the worker.
template<class Base> class TransportDevice : public Base
{
public:
    explicit TransportDevice(HidTransport* transport, QObject* parent = nullptr)
        : Base(parent), m_transport(transport)
    {
    }

protected:
    HidTransport* transport() const { return m_transport; }

    bool availableRaw() override { return m_transport->isAvailable(); }
    bool isConnectedRaw() override { return m_transport->isOpen(); }
    Device::ErrorCode connectRaw() override { return m_transport->open(); }
    void disconnectRaw() override { m_transport->close(); }
    int writeRaw(const void* data, int length) override
    {
        return m_transport->write(static_cast<const unsigned char*>(data), length);
    }
    int readRaw(void* data, int length) override
    {
        return m_transport->read(static_cast<unsigned char*>(data), length);
    }

private:
    HidTransport* const m_transport;
};

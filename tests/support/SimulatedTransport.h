// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A device on an in-process virtual meter, for end-to-end tests of the session and the recorded
// data: ScriptedTransport's sibling that speaks to the meter's firmware model instead of a
// script. It is the program's own SimulatorTransport under the program's own forwarding of the
// raw operations; the meter can be swapped (unplug, plug in another) while the device runs.

#include "SimulatorTransport.h"
#include "TransportDevice.h"
#include "VirtualMeter.h"

#include <memory>

template<class Base> class SimulatedTransport : public TransportDevice<Base>
{
public:
    explicit SimulatedTransport(std::unique_ptr<VirtualMeter> meter, QObject* parent = nullptr)
        : TransportDevice<Base>(&m_transport, parent), m_transport(std::move(meter))
    {
    }
    ~SimulatedTransport() override { this->stopAndWait(); }

    // Attaches another meter (null: none). The old one goes away as if unplugged.
    void plug(std::unique_ptr<VirtualMeter> meter) { m_transport.plug(std::move(meter)); }
    // Runs f on the current meter (under the transport's lock); for observations in tests.
    template<class F> auto withMeter(F f) { return m_transport.withMeter(std::move(f)); }
    void setIntervals(int communicationTimeout, int idleInterval)
    {
        this->setCommunicationTimeout(communicationTimeout);
        this->setIdleInterval(idleInterval);
    }
    using Base::sendReceivePacket;

private:
    SimulatorTransport m_transport;
};

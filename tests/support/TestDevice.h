// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Device.h"

#include <functional>

// A plain Device whose handshake is a function (Success by default), for the engine's tests.
class TestDevice : public Device
{
public:
    using Handshake = std::function<Device::ErrorCode(TestDevice*)>;

    explicit TestDevice(QObject* parent = nullptr) : Device(parent) {}

    void setHandshake(Handshake handshake) { m_handshake = std::move(handshake); }
    using Device::sendReceivePacket;
    using Device::takePendingPacket;

protected:
    Device::ErrorCode performHandshake() override
    {
        return m_handshake ? m_handshake(this) : Device::Success;
    }

private:
    Handshake m_handshake;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HidTransport.h"

#include <atomic>
#include <memory>

class VirtualMeter;

// The in-process virtual meter, in place of the USB bus. The meter guards itself: isAttached and
// isOpen may be asked from any thread while the worker writes and reads.
class SimulatorTransport : public HidTransport
{
public:
    // The virtual meter that KORVANE_SIMULATOR describes. A value that describes none is
    // reported once, as critical, and the transport then has no meter attached.
    static std::unique_ptr<SimulatorTransport> fromEnvironment();

    // meter may be null: no meter is ever attached.
    explicit SimulatorTransport(std::unique_ptr<VirtualMeter> meter);
    ~SimulatorTransport() override;

    bool isAvailable() override;
    QList<AttachedMeter> attached() override;
    Device::ErrorCode open() override;
    void close() override;
    bool isOpen() const override { return m_open.load(); }
    int write(const unsigned char* data, int length) override;
    int read(unsigned char* data, int length) override;

private:
    const std::unique_ptr<VirtualMeter> m_meter;
    std::atomic<bool> m_open{false};
};

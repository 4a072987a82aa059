// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AttachedMeter.h"
#include "Device.h"

class HidTransport;

// Asks an opened meter who it is, without a session: the bootloader query (for the memory map)
// and the read of the user-ID block, over a transport that its owner has opened and keeps. The
// meter's clock and settings are left alone. Used on the owner's worker thread (or before it
// starts) while the owner's own link is idle; the probe never starts a thread of its own.
class MeterProbe : public Device
{
    Q_OBJECT

public:
    explicit MeterProbe(HidTransport* transport);
    ~MeterProbe() override;

    // Fills the identity fields of meter; false when the meter did not answer as expected.
    bool identify(AttachedMeter* meter);

protected:
    bool availableRaw() override;
    bool isConnectedRaw() override;
    ErrorCode connectRaw() override;
    void disconnectRaw() override;
    int writeRaw(const void* data, int length) override;
    int readRaw(void* data, int length) override;
    ErrorCode performHandshake() override;

private:
    HidTransport* m_transport;
};

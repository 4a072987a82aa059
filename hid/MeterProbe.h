// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AttachedMeter.h"
#include "Device.h"
#include "TransportDevice.h"

// Asks an opened meter who it is, without a session: the bootloader query (for the memory map)
// and the read of the user-ID block, over a transport that its owner has opened and keeps. The
// meter's clock and settings are left alone. Used on the owner's worker thread (or before it
// starts) while the owner's own link is idle; the probe never starts a thread of its own.
class MeterProbe : public TransportDevice<Device>
{
    Q_OBJECT

public:
    explicit MeterProbe(HidTransport* transport);
    ~MeterProbe() override;

    // Fills the identity fields of meter; false when the meter did not answer as expected.
    bool identify(AttachedMeter* meter);

protected:
    // The owner opened the transport and closes it: the probe neither opens nor closes it.
    bool availableRaw() override;
    ErrorCode connectRaw() override;
    void disconnectRaw() override {}
    ErrorCode performHandshake() override;
};

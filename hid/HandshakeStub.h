#pragma once

// TEMPORARY, until the session class KorvaneDevice exists: a Device whose handshake succeeds at
// once, so that HIDDevice can be built and exercised on its own. When KorvaneDevice lands, switch
// the base in HIDDevice.h (the two lines marked there) and delete this file.

#include "Device.h"

class HandshakeStub : public Device
{
public:
    using Device::Device;

protected:
    ErrorCode performHandshake() override { return Success; }
};

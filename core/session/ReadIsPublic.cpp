// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadIsPublic.h"

#include "Response.h"

// Keeps the meter's answer in m_isPublic, where KorvaneDevice::performHandshake() picks it up
// through readIsPublic() after the exchange succeeds.
ReadIsPublic::ReadIsPublic(QObject* parent) : UserTrigger(8, parent) {}

Message::ErrorCode ReadIsPublic::read(const Response* response, Device* device)
{
    const ErrorCode result = UserTrigger::read(response, device);
    if (result != Success)
        return result;
    // A mismatched echo is not a failure: read() still returns Success, with the flag cleared.
    if (response->uint32(ResponseTriggerOffset) != trigger())
        m_isPublic = false;
    else if (response->byte(ResponseParameterLengthOffset) == 1)
        m_isPublic = response->byte(ResponseParametersOffset) != 0;
    return Success;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserTrigger.h"

#include "LinkLogging.h"
#include "Request.h"

#include <cstring>

// Builds the request side shared by the trigger messages. write() lets the base class prepare the
// report, then adds the trigger number. A subclass with parameters calls writeParameters() after
// that, as UpdateTime does. With 18 parameter bytes starting at offset 8, a request must hold at
// least 26 bytes.
static_assert(UserTrigger::MaximumParameterLength + 8 <= Request::Size,
              "the parameters fit in one report");

UserTrigger::UserTrigger(uint trigger, QObject* parent) : UserTrigger(trigger, true, parent) {}

UserTrigger::UserTrigger(uint trigger, bool expectsResponse, QObject* parent)
    : Message(10, expectsResponse, parent), m_trigger(trigger)
{
}

Message::ErrorCode UserTrigger::write(Request* request, Device* device)
{
    const ErrorCode result = Message::write(request, device);
    if (result != Success)
        return result;
    request->setUInt32(RequestTriggerOffset, m_trigger);
    return Success;
}

Message::ErrorCode UserTrigger::writeParameters(Request* request, const uchar* parameters,
                                                uchar length)
{
    // The bootloader reserves 18 bytes for the parameters (@8..25).
    if (length > MaximumParameterLength) {
        qCWarning(lcLink, "Parameters for user trigger required more space than was allocated in "
                          "the bootloader.");
        return Failed;
    }
    // The length is written even when it is 0; the copy is then skipped, so parameters may be
    // null.
    request->setByte(RequestParameterLengthOffset, length);
    if (length > 0)
        std::memcpy(request->bytes + RequestParametersOffset, parameters, length);
    return Success;
}

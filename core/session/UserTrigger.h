// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"

// A numbered trigger in the meter (command 10). The request names the trigger and may carry up to
// 18 parameter bytes; the reply echoes the trigger and may carry parameter bytes back:
//   Request   @1 10   @2..5 trigger number (little-endian)   @6 0   @7 parameter length (0..18)
//             @8..25 parameters
//   Response  @0 10   @1..4 trigger number echoed   @6 parameter length   @7.. parameters
class KORVANE_EXPORT UserTrigger : public Message
{
    Q_OBJECT

public:
    static constexpr int MaximumParameterLength = 18;

    explicit UserTrigger(uint trigger, QObject* parent = nullptr);
    UserTrigger(uint trigger, bool expectsResponse, QObject* parent = nullptr);

    uint trigger() const { return m_trigger; }

    // read() stays the base check of the command code: the trigger echo is left to subclasses.
    Message::ErrorCode write(Request* request, Device* device) override;

protected:
    // Request byte offsets.
    static constexpr int RequestTriggerOffset = 2;
    static constexpr int RequestParameterLengthOffset = 7;
    static constexpr int RequestParametersOffset = 8;
    // Response byte offsets.
    static constexpr int ResponseTriggerOffset = 1;
    static constexpr int ResponseParameterLengthOffset = 6;
    static constexpr int ResponseParametersOffset = 7;

    // Refuses more than MaximumParameterLength bytes with Failed, leaving the request untouched.
    Message::ErrorCode writeParameters(Request* request, const uchar* parameters, uchar length);

private:
    uint m_trigger;
};

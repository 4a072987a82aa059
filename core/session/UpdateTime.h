// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "UserTrigger.h"

// Sets the meter's clock (trigger 2) to the computer's UTC time plus 3 seconds, sampled when the
// request is written:
//   Request  @7 parameter length 6   @8..13 DeviceDateTime (UTC)
class KORVANE_EXPORT UpdateTime : public UserTrigger
{
    Q_OBJECT

public:
    // How far ahead of the computer's clock the meter is set: covers the time the request takes
    // to reach the meter.
    static constexpr int LeadSeconds = 3;

    explicit UpdateTime(QObject* parent = nullptr);

    Message::ErrorCode write(Request* request, Device* device) override;
    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void timeUpdated();
};

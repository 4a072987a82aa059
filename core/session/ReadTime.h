// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "UserTrigger.h"

#include <QDateTime>

// Reads the meter's clock (trigger 2, no parameters). The reply carries the clock as a six-byte
// time stamp:
//   Response  @6 parameter length, must be 6   @7..12 DeviceDateTime (UTC)
class KORVANE_EXPORT ReadTime : public UserTrigger
{
    Q_OBJECT
    Q_PROPERTY(qint64 timeDifference READ timeDifference NOTIFY timeDifferenceChanged)

public:
    explicit ReadTime(QObject* parent = nullptr);

    // The meter's clock minus the computer's, in milliseconds: positive when the meter is ahead.
    qint64 timeDifference() const { return m_timeDifference; }

    Message::ErrorCode read(const Response* response, Device* device) override;

signals:
    void timeDifferenceChanged();
    void timeAvailable(QDateTime time);

protected:
    void setTimeDifference(qint64 timeDifference);

private:
    qint64 m_timeDifference = 0;
};

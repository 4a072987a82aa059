// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadTime.h"

#include "DateTimeConverter.h"
#include "LinkLogging.h"
#include "Response.h"

namespace {
constexpr uchar StampLength = sizeof(DeviceDateTime);
}

ReadTime::ReadTime(QObject* parent) : UserTrigger(2, parent) {}

Message::ErrorCode ReadTime::read(const Response* response, Device* device)
{
    const ErrorCode result = UserTrigger::read(response, device);
    if (result != Success)
        return result;
    if (response->byte(ResponseParameterLengthOffset) != StampLength)
        return Failed;

    // @7..12: the stamp; 7 + 6 lies well inside the 65-byte report.
    const DeviceDateTime stamp =
        DateTimeConverter::fromBytes(response->bytes + ResponseParametersOffset);
    const QDateTime meterTime = DateTimeConverter::fromDevice(&stamp);
    emit timeAvailable(meterTime);

    if (!meterTime.isValid()) {
        // A difference to an invalid time would be a meaningless number: keep the last one.
        qCWarning(lcLink, "The meter's clock does not hold a valid time.");
        return Success;
    }
    setTimeDifference(meterTime.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch());
    return Success;
}

void ReadTime::setTimeDifference(qint64 timeDifference)
{
    m_timeDifference = timeDifference;
    emit timeDifferenceChanged();
}

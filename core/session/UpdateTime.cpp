// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateTime.h"

#include "DateTimeConverter.h"

#include <QDateTime>

// Puts a fresh time stamp in the trigger's parameters at each write and emits timeUpdated() once
// the reply passes the base check.
UpdateTime::UpdateTime(QObject* parent) : UserTrigger(2, parent) {}

Message::ErrorCode UpdateTime::write(Request* request, Device* device)
{
    const ErrorCode result = UserTrigger::write(request, device);
    if (result != Success)
        return result;
    // Sampled here and not in the constructor, because KorvaneDevice keeps one UpdateTime and
    // sends it again at each handshake.
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(LeadSeconds);
    const DeviceDateTime stamp = DateTimeConverter::fromQDateTime(&time);
    return writeParameters(request, reinterpret_cast<const uchar*>(&stamp), sizeof stamp);
}

Message::ErrorCode UpdateTime::read(const Response* response, Device* device)
{
    const ErrorCode result = UserTrigger::read(response, device);
    if (result != Success)
        return result;
    emit timeUpdated();
    return Success;
}

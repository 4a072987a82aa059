// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtendedInfo.h"

#include <cstring>

// Checks the reply's command code, copies the whole report into the message and announces that
// copy by pointer.
ExtendedInfo::ExtendedInfo(QObject* parent) : Message(12, true, parent)
{
    qRegisterMetaType<const ExtendedQueryInfo*>("const ExtendedQueryInfo*");
}

Message::ErrorCode ExtendedInfo::read(const Response* response, Device* device)
{
    const ErrorCode result = Message::read(response, device);
    if (result != Success)
        return result;
    // ExtendedQueryInfo is exactly the 65 bytes of a Response.
    setExtendedInfo(reinterpret_cast<const ExtendedQueryInfo*>(response->bytes));
    return Success;
}

void ExtendedInfo::setExtendedInfo(const ExtendedQueryInfo* extendedInfo)
{
    std::memcpy(&m_extendedInfo, extendedInfo, sizeof m_extendedInfo);
    // Points at the member, not the response, so it stays valid after read(); the next accepted
    // reply overwrites its contents.
    emit extendedInfoAvailable(&m_extendedInfo);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "LockConfig.h"

#include "Request.h"

namespace {
// Adds the lock flag to the request the base class has prepared; the flag is read only at write
// time, so setLock() still changes a message not yet written.
constexpr int LockOffset = 2;
}

LockConfig::LockConfig(bool lock, QObject* parent) : Message(3, false, parent), m_lock(lock) {}

Message::ErrorCode LockConfig::write(Request* request, Device* device)
{
    const ErrorCode result = Message::write(request, device);
    if (result != Success)
        return result;
    request->setByte(LockOffset, m_lock ? 1 : 0);
    return Success;
}

void LockConfig::setLock(bool lock)
{
    m_lock = lock;
}

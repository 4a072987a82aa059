// SPDX-License-Identifier: GPL-3.0-or-later
#include "Reset.h"

#include "Device.h"

// Ties the disconnect to onSent(), as this command expects no reply.
Reset::Reset(QObject* parent) : Message(8, false, parent) {}

void Reset::onSent(Device* device)
{
    Message::onSent(device);
    device->disconnect();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Erase.h"

#include "Device.h"

// Sends trigger 1 and disconnects the device once it is written.
Erase::Erase(QObject* parent) : UserTrigger(1, false, parent) {}

void Erase::onSent(Device* device)
{
    UserTrigger::onSent(device);
    device->disconnect();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"

// Locks or unlocks the meter's configuration (command 3, no reply).
//   Request  @2  1 to lock, 0 to unlock
class KORVANE_EXPORT LockConfig : public Message
{
    Q_OBJECT

public:
    explicit LockConfig(bool lock, QObject* parent = nullptr);

    Message::ErrorCode write(Request* request, Device* device) override;

public slots:
    void setLock(bool lock);

private:
    bool m_lock;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "Message.h"

// Restarts the meter (command 8, no reply). Once the request is written the session is marked
// down; the worker closes the link on its next pass.
class KORVANE_EXPORT Reset : public Message
{
    Q_OBJECT

public:
    explicit Reset(QObject* parent = nullptr);

    void onSent(Device* device) override;
};

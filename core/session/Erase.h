// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include "UserTrigger.h"

// Erases the meter's external memory (trigger 1, no reply). Once the request is written the
// session is marked down; the worker closes the link on its next pass.
class KORVANE_EXPORT Erase : public UserTrigger
{
    Q_OBJECT

public:
    explicit Erase(QObject* parent = nullptr);

    void onSent(Device* device) override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The USB transport: opening and closing the meter at debug level, transport errors as warnings.
Q_DECLARE_LOGGING_CATEGORY(lcHid)

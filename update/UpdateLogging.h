// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The update check: its outcome at debug level. A failed check is logged here and nowhere else.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

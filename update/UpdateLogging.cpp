// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateLogging.h"

// Defines the log category that logging rules address as "update.check".
Q_LOGGING_CATEGORY(lcUpdate, "update.check")

// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkLogging.h"

// Defines the lcLink category, whose output can be filtered as "korvane.link".
Q_LOGGING_CATEGORY(lcLink, "korvane.link")

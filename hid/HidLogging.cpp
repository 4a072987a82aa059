// SPDX-License-Identifier: GPL-3.0-or-later
#include "HidLogging.h"

Q_LOGGING_CATEGORY(lcHid, "korvane.hid")

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "korvane_global.h"

#include <QLoggingCategory>

// Transfers are traced at debug level in this category; protocol anomalies are warnings.
KORVANE_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcLink)

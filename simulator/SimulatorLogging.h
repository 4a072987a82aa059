// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// Exchanges of the virtual meter are traced at debug level here; odd requests are warnings.
Q_DECLARE_LOGGING_CATEGORY(lcSimulator)

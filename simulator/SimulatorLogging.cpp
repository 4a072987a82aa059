// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimulatorLogging.h"

// Logging filter rules select these messages by the category name korvane.simulator.
Q_LOGGING_CATEGORY(lcSimulator, "korvane.simulator")

#include "SimulatorLogging.h"

Q_LOGGING_CATEGORY(lcSimulator, "korvane.simulator")

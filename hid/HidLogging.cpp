#include "HidLogging.h"

Q_LOGGING_CATEGORY(lcHid, "korvane.hid")

#include "UpdateLogging.h"

Q_LOGGING_CATEGORY(lcUpdate, "update.check")

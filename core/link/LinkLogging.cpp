#include "LinkLogging.h"

Q_LOGGING_CATEGORY(lcLink, "korvane.link")

#pragma once

#include <QLoggingCategory>

// The USB transport: opening and closing the meter at debug level, transport errors as warnings.
Q_DECLARE_LOGGING_CATEGORY(lcHid)

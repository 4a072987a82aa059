// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalTime.h"

#include <QtGlobal>

namespace LocalTime {

void readZone()
{
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

bool fromSeconds(std::time_t seconds, std::tm* out)
{
#ifdef Q_OS_WIN
    // localtime_s takes its arguments the other way round and answers an errno value.
    return localtime_s(out, &seconds) == 0;
#else
    return localtime_r(&seconds, out) != nullptr;
#endif
}

} // namespace LocalTime

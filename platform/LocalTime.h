// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>

// The C library's local time, on every system: the POSIX calls (localtime_r, tzset) and their
// Windows counterparts (localtime_s, _tzset) behind one name.
namespace LocalTime {

// Reads the time zone (TZ and the system's settings) again, as a new process would.
void readZone();

// Fills out with the local wall-clock time of seconds since the epoch; false when the C library
// cannot represent it (out is then unspecified). Safe to call from several threads at once.
bool fromSeconds(std::time_t seconds, std::tm* out);

} // namespace LocalTime

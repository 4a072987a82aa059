// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainExport.h"

#include <cstdio>
#include <ctime>

namespace {

// Writes readings as text with local time stamps: text() makes the header and walks the readings
// in order, and line() formats one set of values into a buffer reused for each line. With backfill
// a reading gets two lines at its own time, first the values before it and then its own, so that a
// plot shows steps.
struct Values
{
    qint64 seconds;
    double eField, hField, sixMinAvg;
    int alarmState;
};

int line(char* out, size_t room, const Values& v, char separator)
{
    const time_t t = time_t(v.seconds);
    tm local;
    localtime_r(&t, &local);
    int n = int(std::strftime(out, room, "%Y/%m/%d %H:%M:%S", &local));
    const double exposure = v.hField > v.eField ? v.hField : v.eField;
    n += std::snprintf(out + n, room - size_t(n), "%c%.6g%c%.6g%c%.6g%c%d%c%.6g\n", separator,
                       exposure, separator, v.eField, separator, v.hField, separator, v.alarmState,
                       separator, v.sixMinAvg);
    return n;
}

} // namespace

QByteArray PlainExport::text(const std::vector<PlainDecode::Reading>& readings, char separator,
                             bool isPublic, bool backfill)
{
    QByteArray text;
    text.reserve(int(readings.size()) * (backfill ? 2 : 1) * 64 + 128);
    // isPublic picks the label alone; the percentages must have been decoded for the same limit.
    const char* limit = isPublic ? "Pub" : "Occ";
    // The lengths used below are those snprintf() returns, so each line must fit in here; one
    // stays under 100 characters.
    char buffer[512];
    int n =
        std::snprintf(buffer, sizeof buffer,
                      "# Timestamp%cExposure [%s %%]%cEField [%s %%]%cHField [%s %%]%c"
                      "Alarm State%c6min Avg\n",
                      separator, limit, separator, limit, separator, limit, separator, separator);
    text.append(buffer, n);
    Values previous{0, 0, 0, 0, 0};
    for (const PlainDecode::Reading& r : readings) {
        const Values own{r.seconds, r.eField, r.hField, r.sixMinAvg, r.alarmState};
        if (backfill) {
            // The earlier values take this reading's time and average; before the first reading
            // they are zeros.
            previous.seconds = r.seconds;
            previous.sixMinAvg = r.sixMinAvg;
            text.append(buffer, line(buffer, sizeof buffer, previous, separator));
            previous = own;
        }
        text.append(buffer, line(buffer, sizeof buffer, own, separator));
    }
    return text;
}

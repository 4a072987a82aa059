// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlainDecode.h"

#include <cmath>

namespace {

// Turns a field recording's bytes into readings in one pass. Each step byte moves the time on, the
// codes after it become percentages on a logarithmic scale (code 100 is 20 %, or 100 % of the
// public limit), and the larger of the two sets the alarm state. The average looks back over the
// readings already stored, so they must stay in time order.
double valueOf(int code, bool isPublic)
{
    const double occupational = 200.0 * std::pow(10.0, -double(code) / 100.0);
    return isPublic ? occupational * 5.0 : occupational;
}

int alarmOf(double m, bool isPublic)
{
    if (m >= (isPublic ? 500.0 : 200.0))
        return 3;
    if (m >= 100.0)
        return 2;
    return m >= (isPublic ? 80.0 : 50.0) ? 1 : 0;
}

} // namespace

std::vector<PlainDecode::Reading> PlainDecode::decode(const QByteArray& data, qint64 startSeconds,
                                                      bool isPublic)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int length = data.size();
    const int n = length & ~1;
    std::vector<Reading> readings;
    readings.reserve(size_t(length / 4 + 1));
    qint64 time = startSeconds;
    int i = 0;
    while (i < n && bytes[i] != 0xFF) {
        time += bytes[i++];
        int codes[2] = {-1, -1};
        int count = 0;
        if (i < length) {
            codes[count++] = bytes[i++];
            // Each further code follows a zero byte: 1, 180, 0, 195 is a step of 1 s, E code 180
            // and H code 195. Codes past the second are read but dropped, so that the next step
            // byte is found.
            while (i < length && bytes[i] == 0) {
                if (++i < length) {
                    const int code = bytes[i++];
                    if (count < 2)
                        codes[count++] = code;
                }
            }
        }
        Reading r;
        r.seconds = time;
        r.eField = count > 0 ? valueOf(codes[0], isPublic) : 0.0;
        r.hField = count > 1 ? valueOf(codes[1], isPublic) : 0.0;
        r.alarmState = alarmOf(r.maxField(), isPublic);

        // The time-weighted mean of the larger value over the six minutes before this reading.
        double sum = 0;
        r.sixMinAvg = 0;
        // Each value holds until the next reading. With 10 at 0 s, 20 at 300 s and now 400 s, the
        // sum is 2000 + 3000, of which 10 * 40 lies before the window: 4600 / 360 = 12.8. A
        // reading with less than six minutes behind it keeps 0.
        for (size_t k = readings.size(); k-- > 0;) {
            const qint64 next = k + 1 < readings.size() ? readings[k + 1].seconds : time;
            sum += double(next - readings[k].seconds) * readings[k].maxField();
            const qint64 age = time - readings[k].seconds;
            if (age >= 360) {
                r.sixMinAvg = (sum - readings[k].maxField() * double(age - 360)) / 360.0;
                break;
            }
        }
        readings.push_back(r);
    }
    return readings;
}

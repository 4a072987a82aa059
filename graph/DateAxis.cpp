// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateAxis.h"

#include <QDateTime>

#include <cmath>

namespace {
constexpr double Second = 1000;
constexpr double Minute = 60 * Second;
constexpr double Hour = 60 * Minute;
constexpr double Day = 24 * Hour;

// Tick spacings that read well on a clock, in milliseconds.
constexpr double ClockSteps[] = {
    Second,     2 * Second, 5 * Second,  10 * Second, 15 * Second, 30 * Second, Minute,
    2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute, Hour,        2 * Hour,
    3 * Hour,   6 * Hour,   12 * Hour,   Day,         2 * Day,     7 * Day,     14 * Day};

// The offset of local time from UTC at the given moment, in milliseconds.
double localOffset(double msecsSinceEpoch)
{
    if (!std::isfinite(msecsSinceEpoch) || std::fabs(msecsSinceEpoch) > 1e17)
        return 0;
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecsSinceEpoch), Qt::LocalTime);
    return moment.offsetFromUtc() * Second;
}
} // namespace

DateAxis::DateAxis(QObject* parent) : AxisBase(parent) {}

DateAxis::~DateAxis() = default;

double DateAxis::step(double lo, double hi) const
{
    const double raw = (hi - lo) / ticks();
    if (!std::isfinite(raw) || !(raw > 0))
        return Second;
    if (raw < Second)
        return niceStep(raw);
    for (double clockStep : ClockSteps) {
        if (clockStep >= raw)
            return clockStep;
    }
    return niceStep(raw / Day) * Day;
}

double DateAxis::round(double value, double step) const
{
    if (!(step > 0))
        return value;
    // Round in local time, so that hourly and daily ticks fall on the local hour and midnight.
    const double offset = localOffset(value);
    return std::round((value + offset) / step) * step - offset;
}

QString DateAxis::describe(double value, double step) const
{
    if (!std::isfinite(value) || std::fabs(value) > 1e17)
        return QString();
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(value)), Qt::LocalTime);
    if (step < Second)
        return moment.toString(QStringLiteral("hh:mm:ss.zzz"));
    if (step < Minute)
        return moment.toString(QStringLiteral("hh:mm:ss"));
    if (step < Day)
        return moment.toString(QStringLiteral("hh:mm"));
    return moment.toString(QStringLiteral("yyyy-MM-dd"));
}

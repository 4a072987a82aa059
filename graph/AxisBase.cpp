// SPDX-License-Identifier: GPL-3.0-or-later
#include "AxisBase.h"

#include <cmath>

namespace {
// More ticks than this would only paint a solid band of grid lines.
constexpr int MaximumTicks = 1000;
} // namespace

AxisBase::AxisBase(QObject* parent) : QObject(parent) {}

AxisBase::~AxisBase() = default;

double AxisBase::min(double dataMin) const
{
    return dataMin;
}

double AxisBase::max(double dataMax) const
{
    return dataMax;
}

int AxisBase::ticks() const
{
    return m_ticks;
}

double AxisBase::round(double value, double step) const
{
    if (!(step > 0))
        return value;
    return std::round(value / step) * step;
}

double AxisBase::step(double lo, double hi) const
{
    return niceStep((hi - lo) / ticks());
}

void AxisBase::setTicks(int ticks)
{
    ticks = qBound(1, ticks, MaximumTicks);
    if (ticks == m_ticks)
        return;
    m_ticks = ticks;
    emit ticksChanged();
    emit changed();
}

QVector<double> AxisBase::tickValues(double lo, double hi) const
{
    QVector<double> values;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo))
        return values;
    const double spacing = step(lo, hi);
    if (!std::isfinite(spacing) || !(spacing > 0))
        return values;
    // Snapping may land a little outside; a tick within a millionth of a step of an end counts
    // as on it, so that 0..1 in quarters gives 1 and not 0.9999999.
    const double slack = spacing * 1e-6;
    double value = round(lo, spacing);
    if (value < lo - slack)
        value = round(value + spacing, spacing);
    for (int i = 0; i <= 2 * MaximumTicks && value <= hi + slack; ++i) {
        values.append(value);
        const double next = round(value + spacing, spacing);
        if (!(next > value))
            break;
        value = next;
    }
    return values;
}

double AxisBase::niceStep(double raw)
{
    if (!std::isfinite(raw) || !(raw > 0))
        return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        // A little tolerance so that 0.2 (stored as 0.2000000001) still picks 2 and not 5.
        if (factor * decade >= raw * (1 - 1e-9))
            return factor * decade;
    }
    return 10 * decade;
}

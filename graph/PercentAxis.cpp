// SPDX-License-Identifier: GPL-3.0-or-later
#include "PercentAxis.h"

#include <cmath>

// Answers range queries from two stored fractions rather than from the data passed in, and derives
// the tick spacing and the precision of the labels from that range.
PercentAxis::PercentAxis(QObject* parent) : AxisBase(parent) {}

PercentAxis::~PercentAxis() = default;

double PercentAxis::min(double) const
{
    return m_min;
}

double PercentAxis::max(double) const
{
    return m_max;
}

double PercentAxis::step(double lo, double hi) const
{
    // A range of 0 to 1 with 8 ticks gives 0.125, which describe() labels in steps of 12.5 %.
    return (hi - lo) / ticks();
}

QString PercentAxis::describe(double value, double step) const
{
    const double percent = value * 100;
    // As many decimals as the spacing of the ticks needs: 12.5 % steps show one.
    int decimals = 0;
    const double percentStep = std::fabs(step * 100);
    // The tolerance absorbs floating-point error; the cap ends the search for steps like 1/3,
    // whose percentage never becomes whole.
    while (decimals < 6 && percentStep > 0 &&
           std::fabs(percentStep * std::pow(10.0, decimals) -
                     std::round(percentStep * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    // -0.0 would print as "-0".
    const double shown = std::fabs(percent) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : percent;
    return QString::number(shown, 'f', decimals) + QStringLiteral(" %");
}

void PercentAxis::setMinimum(double min)
{
    if (min == m_min)
        return;
    // Stored before the signals, so that directly connected slots already read the new value.
    m_min = min;
    emit minChanged();
    emit changed();
}

void PercentAxis::setMaximum(double max)
{
    if (max == m_max)
        return;
    m_max = max;
    emit maxChanged();
    emit changed();
}

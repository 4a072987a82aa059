// SPDX-License-Identifier: GPL-3.0-or-later
#include "PercentAxis.h"

#include <cmath>

namespace {
// Room above the largest value when the top follows the data, as a fraction of it.
constexpr double Headroom = 1.0 / 6;
} // namespace

// Answers range queries from two stored fractions rather than from the data passed in, and derives
// the tick spacing and the precision of the labels from that range.
PercentAxis::PercentAxis(QObject* parent) : AxisBase(parent) {}

PercentAxis::~PercentAxis() = default;

double PercentAxis::min(double) const
{
    return m_min;
}

double PercentAxis::max(double dataMax) const
{
    if (m_fit && std::isfinite(dataMax) && dataMax > m_min)
        return fittedTop(m_min, dataMax, ticks());
    return m_max;
}

double PercentAxis::fittedTop(double lo, double dataMax, int ticks)
{
    // The round step for ticks intervals over the data and its headroom, and as few of those
    // steps as reach it: at most ticks of them, so that step() finds the same step again.
    const double wanted = (dataMax - lo) * (1 + Headroom);
    const double spacing = niceStep(wanted / std::max(1, ticks));
    return lo + std::ceil(wanted / spacing * (1 - 1e-9)) * spacing;
}

void PercentAxis::setFit(bool fit)
{
    if (fit == m_fit)
        return;
    m_fit = fit;
    emit fitChanged();
    emit changed();
}

double PercentAxis::step(double lo, double hi) const
{
    // A fitted range is whole round steps, fewer than ticks of them where the data allows.
    if (m_fit)
        return niceStep((hi - lo) / ticks());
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringFormatAxis.h"

#include <cmath>

StringFormatAxis::StringFormatAxis(QObject* parent) : AxisBase(parent) {}

StringFormatAxis::~StringFormatAxis() = default;

QString StringFormatAxis::describe(double value, double step) const
{
    // A tick within a millionth of a step of zero is zero, not 1e-17.
    if (step > 0 && std::fabs(value) < step * 1e-6)
        value = 0;
    const QString number = QString::number(value, 'g', 6);
    // A format without "%1" is taken as a fixed text.
    if (!m_format.contains(QLatin1String("%1")))
        return m_format;
    return m_format.arg(number);
}

void StringFormatAxis::setFormat(const QString& format)
{
    if (format == m_format)
        return;
    m_format = format;
    emit formatChanged();
    emit changed();
}

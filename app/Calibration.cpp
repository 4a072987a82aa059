// SPDX-License-Identifier: GPL-3.0-or-later
#include "Calibration.h"

#include <QSettings>

// Keeps the calibration interval in the settings and works out from it whether a calibration is
// due. An invalid QDate stands for "not due" or "no date" all the way through, from dueDate() over
// dueSince() to the empty text of dueText().
const char* const Calibration::IntervalKey = "meter/calibrationIntervalMonths";

namespace {
bool usable(int months)
{
    return months >= 1 && months <= Calibration::MaxIntervalMonths;
}
} // namespace

Calibration::Calibration(QObject* parent) : QObject(parent), m_months(savedIntervalMonths()) {}

int Calibration::savedIntervalMonths()
{
    // ok turns false for a missing or non-numeric value; a stored 0 or 121 is a number but fails
    // usable(), and also gives 12.
    bool ok = false;
    const int months = QSettings().value(QLatin1String(IntervalKey)).toInt(&ok);
    return ok && usable(months) ? months : DefaultIntervalMonths;
}

void Calibration::setIntervalMonths(int months)
{
    if (!usable(months) || months == m_months)
        return;
    m_months = months;
    QSettings().setValue(QLatin1String(IntervalKey), months);
    emit intervalMonthsChanged();
}

QDate Calibration::dueDate(const QDate& calibrated, int months)
{
    if (!calibrated.isValid())
        return QDate();
    // QDate::addMonths() keeps the day of the month, or takes the last day of a shorter month.
    return calibrated.addMonths(months);
}

QDate Calibration::dueSince(const QDate& calibrated, int months, const QDate& today)
{
    const QDate due = dueDate(calibrated, months);
    // Calibrated on 2025-06-30 with 12 months, this is invalid on 2026-06-29 and gives 2026-06-30
    // from the next day on.
    return due.isValid() && today.isValid() && today >= due ? due : QDate();
}

QDate Calibration::dueSince(const QDate& calibrated) const
{
    return dueSince(calibrated, m_months, QDate::currentDate());
}

QString Calibration::dueText(const QString& calibrated) const
{
    return dueText(dueSince(QDate::fromString(calibrated.trimmed(), Qt::ISODate)));
}

QString Calibration::dueText(const QDate& dueSince)
{
    if (!dueSince.isValid())
        return QString();
    return tr("Calibration due since %1").arg(dueSince.toString(Qt::ISODate));
}

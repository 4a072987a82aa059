// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartScales.h"

#include <QSettings>

namespace {
// Loads two chart switches from the settings, both off by default, and sends each setter through
// change(), which stores the new value and signals it.
const QString ShowScalesKey = QStringLiteral("FieldPane/showScales");
const QString FitKey = QStringLiteral("FieldPane/fitScale");
} // namespace

ChartScales::ChartScales(QObject* parent)
    : QObject(parent), m_showScales(QSettings().value(ShowScalesKey, false).toBool()),
      m_fit(QSettings().value(FitKey, false).toBool())
{
}

void ChartScales::setShowScales(bool show)
{
    change(m_showScales, show, ShowScalesKey, &ChartScales::showScalesChanged);
}

void ChartScales::setFit(bool fit)
{
    change(m_fit, fit, FitKey, &ChartScales::fitChanged);
}

void ChartScales::change(bool& member, bool value, const QString& key,
                         void (ChartScales::*changed)())
{
    if (value == member)
        return;
    // Taken before the member changes: switching one choice on while the other is already on
    // leaves drawScales() true, so drawScalesChanged() is not emitted.
    const bool drew = drawScales();
    member = value;
    QSettings().setValue(key, value);
    emit(this->*changed)();
    if (drawScales() != drew)
        emit drawScalesChanged();
}

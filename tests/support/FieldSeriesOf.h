// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The field series that a test names by its quantity: "E", "H", or anything else for the
// exposure.

#include "EFieldGraphSeries.h"
#include "ExposureGraphSeries.h"
#include "HFieldGraphSeries.h"

#include <QString>

#include <memory>

inline std::unique_ptr<FieldGraphSeries> makeSeries(const QString& kind)
{
    if (kind == "E")
        return std::make_unique<EFieldGraphSeries>();
    if (kind == "H")
        return std::make_unique<HFieldGraphSeries>();
    return std::make_unique<ExposureGraphSeries>();
}

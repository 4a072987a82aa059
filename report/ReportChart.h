// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRectF>

#include <vector>

class FieldReading;
class QPainter;

// The chart of a whole field recording as the report shows it: the exposure staircase over
// labelled time and percent axes with a grid, and a dashed line at 100 % of the limit. The graph
// library's painter thins what is denser than the device, so a long recording costs a pass
// over its readings and a few thousand painted points.
class ReportChart
{
public:
    // With secondsSinceStart (one per reading) the time axis is the time since the recording
    // began, in seconds, rather than the readings' local times: for a recording whose stamp
    // could not be read, whose readings have no time of day.
    static void paint(QPainter* painter, const QRectF& rect, const QList<FieldReading*>& readings,
                      bool isPublic, const std::vector<qint64>& secondsSinceStart = {});
};

#pragma once

#include <QList>
#include <QRectF>

class FieldReading;
class QPainter;

// The chart of a whole field recording as the report shows it: the exposure staircase over
// labelled time and percent axes with a grid, and a line at 100 % of the limit. The graph
// library's painter thins what is denser than the device, so a long recording costs a pass
// over its readings and a few thousand painted points.
class ReportChart
{
public:
    static void paint(QPainter* painter, const QRectF& rect, const QList<FieldReading*>& readings,
                      bool isPublic);
};

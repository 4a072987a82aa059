// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChartZoom.h"

#include <algorithm>
#include <cmath>

// Computes zoom factors and scroll positions for a chart from the arguments alone, keeping no
// state. The content is as wide as the view times the zoom but never narrower than the view, which
// keeps the upper scroll limit, content minus width, from going negative.
double ChartZoom::zoomForWheel(double zoom, int angleDelta, double minZoom, double maxZoom,
                               double step)
{
    const int notches = angleDelta / WheelNotch;
    return std::clamp(zoom + notches * step, minZoom, std::max(minZoom, maxZoom));
}

double ChartZoom::contentXAfterZoom(double contentX, double anchor, double width, double oldZoom,
                                    double newZoom)
{
    if (width <= 0 || oldZoom <= 0 || newZoom <= 0)
        return 0;
    const double oldContent = std::max(width, width * oldZoom);
    const double newContent = std::max(width, width * newZoom);
    // The point under the anchor stays put: width 800, contentX 0, anchor 400 and zoom 1 to 2 give
    // fraction 0.5, then 0.5 * 1600 - 400 = 400.
    const double fraction = (contentX + anchor) / oldContent; // of the whole recording
    const double x = fraction * newContent - anchor;
    return std::clamp(x, 0.0, newContent - width);
}

double ChartZoom::zoomToShow(double start, double end, double minZoom, double maxZoom)
{
    const double length = std::fabs(end - start);
    const double top = std::max(minZoom, maxZoom);
    if (!std::isfinite(length) || !(length > 0))
        return top;
    // The ends are fractions of the recording, so a length of 0.25 fills the view at zoom 4.
    return std::clamp(1 / length, minZoom, top);
}

double ChartZoom::contentXToShow(double start, double end, double width, double zoom)
{
    if (width <= 0 || zoom <= 0 || !std::isfinite(start) || !std::isfinite(end))
        return 0;
    const double content = std::max(width, width * zoom);
    // Centres the span: 0.5 to 0.75 at width 800 and zoom 4 gives 0.625 * 3200 - 400 = 1600.
    const double x = (start + end) / 2 * content - width / 2;
    return std::clamp(x, 0.0, content - width);
}

double ChartZoom::contentXAfterDrag(double pressContentX, double dx, double width, double zoom)
{
    if (width <= 0 || zoom <= 0)
        return 0;
    const double content = std::max(width, width * zoom);
    // Subtracted because dragging right brings earlier content into view.
    return std::clamp(pressContentX - dx, 0.0, content - width);
}

double ChartZoom::focusZoom(double zoom, double maxZoom)
{
    // Zoom 1 becomes 4 and zoom 6 stays, unless maxZoom is lower: with 3, both give 3.
    return std::clamp(std::max(zoom, 4.0), 1.0, std::max(1.0, maxZoom));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The arithmetic of zooming and panning the field pane's chart, which lies in a flickable area
// as wide as the visible width times the zoom. Zooming about an anchor (the pointer for the
// wheel, the middle of the visible area for the buttons) keeps the moment under the anchor in
// place; the result is kept within the content.
class ChartZoom : public QObject
{
    Q_OBJECT

public:
    // Wheel steps of 120 eighths of a degree (one notch of a common wheel).
    static constexpr int WheelNotch = 120;

    explicit ChartZoom(QObject* parent = nullptr) : QObject(parent) {}

    // The zoom after a wheel turn of angleDelta (positive: away from the user, zooming in): one
    // step per notch, whole notches only, within minZoom..maxZoom. Partial notches of a
    // high-resolution wheel add up in the caller's remainder (angleDelta carried over).
    Q_INVOKABLE static double zoomForWheel(double zoom, int angleDelta, double minZoom,
                                           double maxZoom, double step);

    // The content position after the zoom changes from oldZoom to newZoom so that the point at
    // anchor (in the visible area, 0..width) shows the same moment as before.
    Q_INVOKABLE static double contentXAfterZoom(double contentX, double anchor, double width,
                                                double oldZoom, double newZoom);

    // The zoom a moment asked for is shown at (a voice note's): a closer look, never less than
    // the zoom already chosen.
    Q_INVOKABLE static double focusZoom(double zoom, double maxZoom);
    // The content position that puts pixel (of content width * zoom wide) in the middle of the
    // visible area, kept within the content.
    Q_INVOKABLE static double contentXCentredOn(double pixel, double width, double zoom);
};

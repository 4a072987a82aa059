// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// The arithmetic of zooming and panning the field pane's chart, whose place is that of a
// flickable area as wide as the visible width times the zoom (the chart shows the part of the
// recording that the visible width covers there). Zooming about an anchor (the pointer for the
// wheel, the middle of the visible area for the buttons) keeps the moment under the anchor in
// place; dragging moves the content with the pointer; zooming to a span shows it whole in the
// middle. Every result is kept within the content.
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

    // The content position while the chart is dragged by dx pixels (positive: to the right,
    // towards earlier times) from where it was at the press, kept within the content.
    Q_INVOKABLE static double contentXAfterDrag(double pressContentX, double dx, double width,
                                                double zoom);

    // Zoom to a span: the zoom that shows the part from start to end (fractions of the whole
    // recording) across the visible width, within minZoom..maxZoom; and the content position
    // that puts the span's middle in the middle of the visible area at that zoom.
    Q_INVOKABLE static double zoomToShow(double start, double end, double minZoom, double maxZoom);
    Q_INVOKABLE static double contentXToShow(double start, double end, double width, double zoom);

    // The zoom a moment asked for is shown at (a voice note's): a closer look, never less than
    // the zoom already chosen, within 1..maxZoom. contentXToShow(moment, moment, ...) puts the
    // moment in the middle.
    Q_INVOKABLE static double focusZoom(double zoom, double maxZoom);
};

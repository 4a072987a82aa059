// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// A glyph that turns clockwise while active: something is loading.
Text {
    id: spinner

    property string icon: awesome.icons.fa_circle_o_notch
    property bool active: false
    property int duration: 5000

    text: icon
    color: "#000"
    font.family: awesome.family
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // Square, so that the glyph turns about its own centre.
    width: Math.max(implicitWidth, implicitHeight)
    height: width

    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: spinner.duration
        loops: Animation.Infinite
        running: spinner.active
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls.Private 1.0

// The mouse area of a button: hover, the pointing hand while enabled, and the button's tooltip
// (what it does and its shortcut) once the pointer rests on it.
MouseArea {
    id: area

    property string tooltip: ""

    hoverEnabled: true
    onExited: Tooltip.hideText()
    onCanceled: Tooltip.hideText()
    onPressed: Tooltip.hideText()

    Timer {
        interval: 700
        running: area.containsMouse && !area.pressed && area.tooltip !== ""
        onTriggered: Tooltip.showText(area, Qt.point(area.mouseX, area.mouseY), area.tooltip)
    }
}

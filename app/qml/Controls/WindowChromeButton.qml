// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.9
import "KeyPress.js" as KeyPress

// A round window button (minimise, close) for the frameless window. It takes the keyboard's
// focus with Tab (a ring shows it) and is pressed with Space or Enter; every use names it for
// screen readers (Accessible.name).
Item {
    id: button

    property real diameter: 20
    property color color: "#d43f3a"
    property color hoverColor: "#c9302c"
    property alias tooltip: mouseArea.tooltip

    signal clicked()

    width: diameter
    height: diameter

    activeFocusOnTab: true
    Keys.onShortcutOverride: event.accepted = KeyPress.isPress(event)
    Keys.onPressed: {
        if (KeyPress.isPress(event)) {
            event.accepted = true
            button.clicked()
        }
    }
    Accessible.role: Accessible.Button
    Accessible.description: tooltip
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()

    FocusRing {
        gap: 4
        radius: width / 2
    }

    Rectangle {
        anchors.fill: parent
        radius: button.diameter / 2
        color: mouseArea.containsMouse ? button.hoverColor : button.color
    }

    ToolTipArea {
        id: mouseArea
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}

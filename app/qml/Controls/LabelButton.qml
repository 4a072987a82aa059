// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.9
import "KeyPress.js" as KeyPress

// A text that acts as a button; greyed out and deaf to the mouse while disabled. It takes the
// keyboard's focus with Tab (an orange ring shows it) and is pressed with Space or Enter. Screen
// readers read its text unless a use names it otherwise (Accessible.name); tooltip says what it
// does, with its shortcut.
Rectangle {
    id: button

    property alias text: label.text
    property alias tooltip: mouseArea.tooltip
    // A smaller button for a toolbar: its text size and the room either side of it.
    property alias fontSize: label.font.pixelSize
    property real padding: 14

    signal clicked()

    width: label.implicitWidth + 2 * padding
    height: 40
    radius: 4
    color: mouseArea.containsMouse && enabled ? "#666" : "transparent"
    border.color: "#f6861f"
    border.width: activeFocus ? 2 : 0

    activeFocusOnTab: true
    Keys.onShortcutOverride: event.accepted = KeyPress.isPress(event)
    Keys.onPressed: {
        if (KeyPress.isPress(event)) {
            event.accepted = true
            button.clicked()
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: tooltip
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (button.enabled)
            button.clicked()
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: "Text"
        color: button.enabled ? "#f6861f" : "#888"
        font.pixelSize: 14
    }

    ToolTipArea {
        id: mouseArea
        anchors.fill: parent
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.clicked()
    }
}

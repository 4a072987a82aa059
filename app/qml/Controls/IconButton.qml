// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.9
import "KeyPress.js" as KeyPress

// A glyph of the icon font that acts as a button. It takes the keyboard's focus with Tab (an
// orange ring shows it) and is pressed with Space or Enter. Every use names it for screen readers
// (Accessible.name); tooltip says what it does, with its shortcut.
Rectangle {
    id: button

    property string icon: ""
    property alias font: glyph.font
    property alias tooltip: mouseArea.tooltip

    signal clicked()

    implicitWidth: glyph.implicitWidth + 12
    implicitHeight: glyph.implicitHeight + 12
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: "transparent"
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
    Accessible.description: tooltip
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (button.enabled)
            button.clicked()
    }

    Text {
        id: glyph
        anchors.centerIn: parent
        text: button.icon
        font.family: awesome.family
        font.pixelSize: 14
        color: !button.enabled ? "#888" : (mouseArea.containsMouse ? "#f6861f" : "#fff")
    }

    ToolTipArea {
        id: mouseArea
        anchors.fill: parent
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (button.enabled)
                button.clicked()
        }
    }
}

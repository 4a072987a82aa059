// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4

// A one-line text field in the window's dark colours. Its label is what a screen reader says
// of it, and the grey hint while it is empty.
TextField {
    id: box

    property string label: ""

    implicitWidth: 160
    implicitHeight: 26
    placeholderText: label
    Accessible.name: label
    Accessible.role: Accessible.EditableText
    font.pixelSize: 12
    style: TextFieldStyle {
        textColor: "white"
        placeholderTextColor: "#777"
        selectionColor: "#f6861f"
        selectedTextColor: "black"
        background: Rectangle {
            radius: 3
            color: "#222"
            border.color: box.activeFocus ? "#f6861f" : "#555"
        }
    }
}

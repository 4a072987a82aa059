// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// A coloured dot and a bold text: one state at a glance.
Item {
    id: entry

    property alias text: label.text
    property color textColor: "#ffffff"
    property color statusColor: "#ffffff"

    implicitWidth: dot.width + 6 + label.implicitWidth
    implicitHeight: 18
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        id: dot
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: entry.statusColor
    }

    Text {
        id: label
        anchors.left: dot.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: ""
        color: entry.textColor
        font.pixelSize: 12
        font.bold: true
    }
}

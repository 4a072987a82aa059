// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// The data view's right-hand pane while no recording is selected.
Item {
    id: pane

    Column {
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: awesome.icons.fa_hand_pointer_o
            color: "white"
            font.family: awesome.family
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Nothing Selected")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Please select an item from the index on the left to view its data")
            color: "white"
            font.pixelSize: 14
        }
    }
}

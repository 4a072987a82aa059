// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import "qrc:/Controls" as Controls

// Shown while no meter is connected: the bottom of the view stack.
Rectangle {
    id: view
    objectName: "notConnectedView"
    color: "#111"

    Column {
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: awesome.icons.fa_plug
            color: "white"
            font.family: awesome.family
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Not Connected")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Please connect a Korvane device to your computer")
            color: "white"
            font.pixelSize: 14
        }
        // A meter that is attached but cannot be opened: why, and the fix.
        Text {
            objectName: "openProblem"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: device.openProblem
            color: "#f6861f"
            font.pixelSize: 14
        }
        // The archive needs no meter.
        Controls.LabelButton {
            objectName: "openArchiveButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Open archive")
            Accessible.name: text
            onClicked: flow.openArchive()
        }
    }

    // Several meters attached: which one.
    ChooseMeter {
        anchors.fill: parent
        visible: device.choosing === true
    }
}

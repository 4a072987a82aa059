// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import "qrc:/Controls" as Controls

// The meter did not deliver its index of recordings: a malfunction notice with a restart.
Rectangle {
    id: view
    objectName: "noHeadersView"
    color: "#111"

    Column {
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: awesome.icons.fa_warning
            color: "#f6861f"
            font.family: awesome.family
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Device Malfunctioning")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Your device did not respond in an expected manner which generally indicates that it is malfunctioning.")
            color: "white"
            font.pixelSize: 14
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Troubleshooting")
            color: "white"
            font.pixelSize: 20
        }
        Repeater {
            model: [
                qsTr("1. Attempt to restart the device to determine whether that solves the problem."),
                qsTr("2. Connect the device to a different computer, or different USB port on your computer."),
                qsTr("3. Replace the device's batteries if any of the above methods solve the problem."),
                qsTr("4. Contact us for assistance if none of the above methods solve the problem.")
            ]
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 680
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignJustify
                text: modelData
                color: "white"
                font.pixelSize: 14
            }
        }
        Controls.LabelButton {
            objectName: "restartButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Restart Device")
            onClicked: flow.restartMeter()
        }
    }
}

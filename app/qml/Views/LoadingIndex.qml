// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import "qrc:/Controls" as Controls

// Shown from the end of the handshake until the meter's index of recordings is complete.
Rectangle {
    id: view
    objectName: "loadingHeadersView"
    color: "#111"

    Column {
        anchors.centerIn: parent
        spacing: 10

        Controls.Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: awesome.icons.fa_refresh
            active: true
            color: "white"
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Loading Index")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("This may take some time, please be patient")
            color: "white"
            font.pixelSize: 14
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import "qrc:/Controls" as Controls

// Shown while every recording is being saved into a folder: which recording, how far the whole
// export has come, the time left once it can be told, and a button that cancels it.
Rectangle {
    id: view
    objectName: "savingFilesView"
    color: "#111"

    // The running folder export (BulkFileExport), set by whoever pushes the view.
    property QtObject exporter: null

    readonly property int percent: exporter ? exporter.percent : 0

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
            text: qsTr("Saving Files")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("All entries are being exported - this may take a while.\n Please be patient.")
            color: "white"
            font.pixelSize: 14
        }
        Text {
            objectName: "recordingText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.exporter !== null && view.exporter.recordingIndex > 0
            text: view.exporter ? qsTr("Recording %1 of %2").arg(view.exporter.recordingIndex)
                                  .arg(view.exporter.recordingCount) : ""
            color: "white"
            font.pixelSize: 14
        }
        Text {
            objectName: "recordingDetails"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text !== ""
            text: view.exporter && view.exporter.recordingKind !== ""
                  ? (view.exporter.recordingKind === "audio" ? qsTr("Audio recording of %1")
                                                             : qsTr("Field recording of %1"))
                    //: The start of the recording being saved, as a Qt date format
                    .arg(Qt.formatDateTime(view.exporter.recordingStart, qsTr("dd-MM-yyyy HH:mm:ss")))
                  : ""
            color: "#aaa"
            font.pixelSize: 12
        }
        // The bar over the bytes of all recordings.
        Rectangle {
            objectName: "progressBar"
            property int value: view.percent
            anchors.horizontalCenter: parent.horizontalCenter
            width: 400
            height: 8
            radius: 4
            color: "#444"

            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width * view.percent / 100
                radius: 4
                color: "#f6861f"
            }
        }
        Text {
            objectName: "progressText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("%1 %").arg(view.percent)
                  + (view.exporter && view.exporter.remainingText !== ""
                     ? qsTr(" - about %1 remaining").arg(view.exporter.remainingText) : "")
            color: "white"
            font.pixelSize: 12
        }
        Controls.LabelButton {
            objectName: "cancelButton"
            tooltip: text + " (" + escapeShortcut.nativeText + ")"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Cancel")
            onClicked: if (view.exporter) view.exporter.cancel()
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import quillon.korvane 1.0 as Korvane
import "qrc:/Controls" as Controls

// The meter's identity, versions, battery and memory state, and a summary for the clipboard.
Rectangle {
    id: view
    objectName: "diagnosticsView"
    color: "#111"

    // The keyboard starts on the way back, which Escape also takes.
    Stack.onStatusChanged: {
        if (Stack.status === Stack.Active)
            backButton.forceActiveFocus()
    }

    // The text put on the clipboard: labels padded to 13 characters so the values line up.
    function summary() {
        return ["Korvane Communicator " + version,
                "Build ID:    " + gitTag,
                "",
                "Device ID:   " + device.deviceID.id,
                "Database ID: " + mainWindow.padNumber(device.deviceID.databaseID, 7),
                "Barcode:     " + device.deviceID.barcodeText,
                "Bootloader:  v" + device.bootloaderVersion.humanize,
                "Firmware:    v" + device.codeVersion.humanize].join("\n")
    }

    // The flow asks the meter each time the view comes to the top. Until this visit's answer
    // comes, the battery and memory show no value: what the request holds is the last visit's,
    // perhaps another meter's.
    readonly property int statusState: flow.diagnosticsState

    function statusValue(text) {
        return statusState === Korvane.ScreenFlow.Answered ? text : "\u2014"
    }

    // The status request belongs to the window (main.qml), not to this view: a request that a
    // stalling meter holds in transfer must outlive a view that is closed meanwhile.
    readonly property QtObject deviceStatus: diagnosticsStatus

    Korvane.Clipboard {
        id: diagnosticsClipboard
    }

    Column {
        anchors.centerIn: parent
        spacing: 10

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: awesome.icons.fa_heartbeat
            color: "white"
            font.family: awesome.family
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Device Diagnostics")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("This information is useful for diagnosing problems with your device.")
            color: "white"
            font.pixelSize: 14
        }
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 2
            columnSpacing: 12
            rowSpacing: 4

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Barcode")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "barcodeValue"
                width: 200
                text: device.deviceID.barcodeText
                color: "#fff"
                font.pixelSize: 14
            }

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Database")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "databaseValue"
                width: 200
                text: mainWindow.padNumber(device.deviceID.databaseID, 7)
                color: "#fff"
                font.pixelSize: 14
            }

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Bootloader")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "bootloaderValue"
                width: 200
                text: "v" + device.bootloaderVersion.humanize
                color: "#fff"
                font.pixelSize: 14
            }

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Firmware")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "firmwareValue"
                width: 200
                text: "v" + device.codeVersion.humanize
                color: "#fff"
                font.pixelSize: 14
            }

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Battery")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "batteryValue"
                width: 200
                text: view.statusValue(Number(deviceStatus.batteryVoltage).toLocaleString(Qt.locale(), "f", 2) + "V")
                color: "#fff"
                font.pixelSize: 14
            }

            Text {
                width: 200
                horizontalAlignment: Text.AlignRight
                text: qsTr("Memory")
                color: "#888"
                font.pixelSize: 14
            }
            Text {
                objectName: "memoryValue"
                width: 200
                text: view.statusValue(deviceStatus.memoryDisabled ? qsTr("Disabled") : qsTr("Enabled"))
                color: "#fff"
                font.pixelSize: 14
            }
        }
        Text {
            objectName: "statusNote"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.statusState === Korvane.ScreenFlow.Asking ? qsTr("Asking the meter\u2026")
                : view.statusState === Korvane.ScreenFlow.NoAnswer ? qsTr("No answer from the meter") : ""
            color: view.statusState === Korvane.ScreenFlow.NoAnswer ? "#f6861f" : "#888"
            font.pixelSize: 14
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40

            Controls.LabelButton {
                objectName: "copyButton"
                text: qsTr("Copy to Clipboard")
                onClicked: {
                    diagnosticsClipboard.setText(view.summary())
                    notification.show(qsTr("Copied to Clipboard"), awesome.icons.fa_clipboard, 3000)
                }
            }
            Controls.LabelButton {
                id: backButton
                objectName: "backButton"
                tooltip: text + " (" + escapeShortcut.nativeText + ")"
                text: qsTr("Back")
                onClicked: flow.closeView()
            }
        }
    }
}

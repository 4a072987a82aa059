// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import "qrc:/Controls" as Controls

// Confirmation before the meter's memory is erased. When the archive lacks some of the meter's
// recordings, or some of their readings, it says how many and offers to archive them first: the
// erase is sent only once all of them are stored. The plain erase too brings the recordings the
// archive holds in part up to date first.
Rectangle {
    id: view
    objectName: "clearDeviceView"
    color: "#111"

    readonly property int unarchived: archiveKeeper.unarchivedCount
    property string refusal: ""

    Connections {
        target: archiveKeeper
        function onEraseRefused(reason) {
            view.refusal = qsTr("Nothing was erased: %1").arg(reason)
        }
    }

    // The keyboard starts on the way back, which Escape also takes.
    Stack.onStatusChanged: {
        if (Stack.status === Stack.Active)
            cancelButton.forceActiveFocus()
    }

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
            text: qsTr("Erase Device")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Erasing your device will remove any recorded field data and voice notes.\n"
                  + "This action cannot be undone and all data will be permanently lost.")
            color: "white"
            font.pixelSize: 14
        }
        Text {
            objectName: "unarchivedWarning"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            text: archiveKeeper.eraseWarning
            color: "#f6861f"
            font.pixelSize: 14
        }
        Text {
            objectName: "eraseRefusal"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 680
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: text !== ""
            text: view.refusal
            color: "#ff5a5a"
            font.pixelSize: 14
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Instructions")
            color: "white"
            font.pixelSize: 20
        }
        Repeater {
            model: [
                qsTr("1. Click the Erase Device button and wait for the 'Not Connected' message."),
                qsTr("2. Disconnect the device from your computer and wait for the status lights to come on."),
                qsTr("3. Press the power button, you will hear a beep and the device lights will turn off."),
                qsTr("4. Connect the device to your computer again to confirm that the data has been removed.")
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
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40

            Controls.LabelButton {
                objectName: "archiveThenEraseButton"
                visible: view.unarchived > 0
                enabled: !archiveKeeper.erasing
                text: qsTr("Archive, then erase")
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: {
                    view.refusal = ""
                    flow.archiveThenErase()
                }
            }
            Controls.LabelButton {
                objectName: "eraseButton"
                enabled: !archiveKeeper.erasing
                text: qsTr("Erase Device")
                onClicked: {
                    view.refusal = ""
                    flow.eraseNow()
                }
            }
            Controls.LabelButton {
                id: cancelButton
                objectName: "cancelButton"
                tooltip: text + " (" + escapeShortcut.nativeText + ")"
                text: qsTr("Cancel")
                onClicked: flow.cancelErase()
            }
        }
    }
}

import QtQuick 2.5
import "qrc:/Controls" as Controls

// Confirmation before the meter's memory is erased.
Rectangle {
    id: view
    objectName: "clearDeviceView"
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
                objectName: "eraseButton"
                text: qsTr("Erase Device")
                onClicked: {
                    device.send(eraseDevice)
                    flow.closeView()
                }
            }
            Controls.LabelButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                onClicked: flow.closeView()
            }
        }
    }
}

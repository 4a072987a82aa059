// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

import "qrc:/Controls" as Controls

// Shown over Not Connected while several meters are attached and none is chosen (or the one
// chosen is not among them): one button per meter, by its barcode and the name the archive
// gives it (meterNames, when the archive is a local file). A meter that another
// program has open, or that did not say who it is, is listed but cannot be chosen.
Rectangle {
    id: view
    objectName: "chooseMeterView"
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
            objectName: "chooseMeterTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Choose a Meter")
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "reason"
            // The meter chosen before, when it is the one missing.
            text: device.meterBarcode !== 0
                  ? qsTr("Meter %1 is not attached. Which one shall Korvane use?")
                    .arg(("000000" + device.meterBarcode).slice(-7))
                  : qsTr("Several meters are attached. Which one shall Korvane use?")
            color: "white"
            font.pixelSize: 14
        }
        Repeater {
            model: device.meters

            Row {
                id: row

                // The name the archive gives the meter, if any.
                readonly property string name: modelData.identified
                                                ? meterNames.nameOf(modelData.barcode) : ""

                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 10

                Controls.LabelButton {
                    objectName: "meter_" + modelData.barcodeText
                    enabled: modelData.identified
                    text: !modelData.identified
                          ? (modelData.inUse ? qsTr("In use by another program")
                                             : qsTr("Not identified"))
                          : row.name !== ""
                            ? qsTr("Meter %1, %2").arg(modelData.barcodeText).arg(row.name)
                            : qsTr("Meter %1").arg(modelData.barcodeText)
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.description: modelData.path
                    onClicked: device.meterBarcode = modelData.barcode
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.path
                    color: "#888"
                    font.pixelSize: 12
                }
            }
        }
    }
}

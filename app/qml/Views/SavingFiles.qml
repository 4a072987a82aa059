import QtQuick 2.5
import "qrc:/Controls" as Controls

// Shown while every recording is being saved into a folder.
Rectangle {
    id: view
    objectName: "savingFilesView"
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
            text: "Saving Files"
            color: "white"
            font.pixelSize: 30
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "All entries are being exported - this may take a while.\n Please be patient."
            color: "white"
            font.pixelSize: 14
        }
    }
}

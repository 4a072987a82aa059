import QtQuick 2.5

// A text that acts as a button.
Rectangle {
    id: button

    property alias text: label.text

    signal clicked()

    width: label.implicitWidth + 28
    height: 40
    radius: 4
    color: mouseArea.containsMouse ? "#666" : "transparent"

    Text {
        id: label
        anchors.centerIn: parent
        text: "Text"
        color: "#f6861f"
        font.pixelSize: 14
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}

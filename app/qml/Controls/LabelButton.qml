import QtQuick 2.5

// A text that acts as a button; greyed out and deaf to the mouse while disabled.
Rectangle {
    id: button

    property alias text: label.text

    signal clicked()

    width: label.implicitWidth + 28
    height: 40
    radius: 4
    color: mouseArea.containsMouse && enabled ? "#666" : "transparent"

    Text {
        id: label
        anchors.centerIn: parent
        text: "Text"
        color: button.enabled ? "#f6861f" : "#888"
        font.pixelSize: 14
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.clicked()
    }
}

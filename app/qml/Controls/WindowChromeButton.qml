import QtQuick 2.5

// A round window button (minimise, close) for the frameless window.
Item {
    id: button

    property real diameter: 20
    property color color: "#d43f3a"
    property color hoverColor: "#c9302c"

    signal clicked()

    width: diameter
    height: diameter

    Rectangle {
        anchors.fill: parent
        radius: button.diameter / 2
        color: mouseArea.containsMouse ? button.hoverColor : button.color
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}

import QtQuick 2.5

// A glyph of the icon font that acts as a button.
Rectangle {
    id: button

    property string icon: ""
    property alias font: glyph.font

    signal clicked()

    implicitWidth: glyph.implicitWidth + 12
    implicitHeight: glyph.implicitHeight + 12
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: "transparent"

    Text {
        id: glyph
        anchors.centerIn: parent
        text: button.icon
        font.family: awesome.family
        font.pixelSize: 14
        color: !button.enabled ? "#888" : (mouseArea.containsMouse ? "#f6861f" : "#fff")
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (button.enabled)
                button.clicked()
        }
    }
}

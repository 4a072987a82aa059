// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// One row of a ListGroup: a glyph (a spinner while loading), a text and, at the right edge, an
// optional small mark (a glyph, e.g. that the recording is archived). A click (or the list's
// keys, through select()) makes it the list's current row and emits selected() with the row's
// index and model object. Screen readers read the row as description.
Rectangle {
    id: row

    property alias text: label.text
    property string icon: ""
    property bool loading: false
    property string description: text
    property string mark: ""
    property string markName: ""

    signal selected(int index, variant item)

    function select() {
        row.ListView.view.currentIndex = index
        row.selected(index, modelData)
    }

    readonly property bool isCurrent: ListView.isCurrentItem
    readonly property color foreground: (isCurrent || mouseArea.containsMouse) ? "#000" : "#f6861f"

    width: ListView.view ? ListView.view.width : 120
    height: 40
    color: isCurrent ? "#f6861f" : (mouseArea.containsMouse ? "#FFB060" : "#444")
    // The keyboard's place in the list, while the list has the focus.
    border.color: "white"
    border.width: isCurrent && ListView.view && ListView.view.activeFocus ? 2 : 0

    Accessible.role: Accessible.ListItem
    Accessible.name: description
    Accessible.selectable: true
    Accessible.selected: isCurrent
    Accessible.onPressAction: row.select()

    Text {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        horizontalAlignment: Text.AlignHCenter
        visible: !row.loading
        text: row.icon
        color: row.foreground
        font.family: awesome.family
        font.pixelSize: 14
    }

    Spinner {
        anchors.centerIn: glyph
        visible: row.loading
        active: row.loading
        duration: 3000
        color: row.foreground
        font.pixelSize: 14
    }

    Text {
        id: label
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.right: markGlyph.left
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        color: row.foreground
        font.pixelSize: 14
    }

    Text {
        id: markGlyph
        objectName: "mark"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        visible: row.mark !== ""
        text: row.mark
        color: row.foreground
        opacity: 0.7
        font.family: awesome.family
        font.pixelSize: 10
        Accessible.role: Accessible.StaticText
        Accessible.name: row.markName
    }

    MouseArea {
        id: mouseArea
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.select()
    }
}

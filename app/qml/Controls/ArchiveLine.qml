// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// The line under the header while the meter's recordings go into the archive ("Archiving 3 of
// 12 …", a bar and Cancel), or when the archive had a problem (its one line and Dismiss).
// Hidden otherwise.
Rectangle {
    id: line

    property QtObject keeper

    readonly property bool showing: keeper !== null && (keeper.running || keeper.errorString !== "")

    height: showing ? 30 : 0
    visible: showing
    color: "#222"

    Text {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: line.keeper && line.keeper.running ? awesome.icons.fa_archive : awesome.icons.fa_warning
        color: "#f6861f"
        font.family: awesome.family
        font.pixelSize: 14
    }

    Text {
        id: label
        objectName: "archiveLineText"
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: line.keeper && line.keeper.running ? implicitWidth
                                                 : line.width - x - action.width - 40
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 12
        text: !line.keeper ? ""
              : line.keeper.running ? qsTr("Archiving %1 of %2 …").arg(line.keeper.current)
                                                                 .arg(line.keeper.count)
              : line.keeper.errorString
    }

    Rectangle {
        objectName: "archiveProgressBar"
        anchors.left: label.right
        anchors.leftMargin: 15
        anchors.right: action.left
        anchors.rightMargin: 15
        anchors.verticalCenter: parent.verticalCenter
        height: 6
        radius: 3
        visible: line.keeper !== null && line.keeper.running
        color: "#444"

        Accessible.role: Accessible.ProgressBar
        Accessible.name: qsTr("Archiving")

        Rectangle {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: line.keeper ? parent.width * line.keeper.progress : 0
            radius: parent.radius
            color: "#f6861f"
        }
    }

    LabelButton {
        id: action
        objectName: line.keeper && line.keeper.running ? "archiveCancelButton" : "archiveDismissButton"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        height: 26
        text: line.keeper && line.keeper.running ? qsTr("Cancel") : qsTr("Dismiss")
        Accessible.role: Accessible.Button
        Accessible.name: text
        onClicked: line.keeper.running ? line.keeper.cancel() : line.keeper.clearError()
    }
}

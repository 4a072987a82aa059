// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// The line under the header while the meter's recordings go into the archive ("Archiving 3 of
// 12 …", a bar and Cancel), or when the archive had a problem (its one line and Dismiss).
// Hidden otherwise. A survey report being written uses the same line with its own text
// (keeper: any object with running, current, count, progress, errorString, cancel() and
// clearError()).
Rectangle {
    id: line

    property QtObject keeper
    // What the line says while keeper runs, its glyph, and the first part of its items' names.
    property string runningText: keeper ? qsTr("Archiving %1 of %2 …").arg(keeper.current)
                                                                    .arg(keeper.count) : ""
    property string runningGlyph: awesome.icons.fa_archive
    property string runningName: qsTr("Archiving")
    property string names: "archive"

    readonly property bool showing: keeper !== null && (keeper.running || keeper.errorString !== "")

    height: showing ? 30 : 0
    visible: showing
    color: "#222"

    Text {
        id: glyph
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: line.keeper && line.keeper.running ? line.runningGlyph : awesome.icons.fa_warning
        color: "#f6861f"
        font.family: awesome.family
        font.pixelSize: 14
    }

    Text {
        id: label
        objectName: line.names + "LineText"
        anchors.left: glyph.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: line.keeper && line.keeper.running ? implicitWidth
                                                 : line.width - x - action.width - 40
        elide: Text.ElideRight
        color: "white"
        font.pixelSize: 12
        text: !line.keeper ? ""
              : line.keeper.running ? line.runningText : line.keeper.errorString
    }

    Rectangle {
        objectName: line.names + "ProgressBar"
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
        Accessible.name: line.runningName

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
        objectName: line.names + (line.keeper && line.keeper.running ? "CancelButton" : "DismissButton")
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

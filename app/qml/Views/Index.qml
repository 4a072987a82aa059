// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import quillon.korvane 1.0 as Korvane
import "qrc:/Controls" as Controls

// The meter's recordings: the index on the left, grouped by date, and the selected recording
// on the right in the pane that suits its kind.
Rectangle {
    id: view
    objectName: "dataView"
    width: 1140
    height: 550
    color: "#111"
    clip: true

    function glyphFor(entry) {
        if (!entry.valid)
            return awesome.icons.fa_warning
        if (entry.type === Korvane.DataEntry.Field)
            return awesome.icons.fa_line_chart
        if (entry.type === Korvane.DataEntry.Audio)
            return awesome.icons.fa_volume_up
        return awesome.icons.fa_question_circle
    }

    // The newest recording (the first of the list) is always read again from the meter; any
    // other only while it is not loaded yet.
    function select(index, entry) {
        entry.load(device, index === 0)
        presenter.dataEntry = entry
    }

    // The row of the recording shown, or -1.
    function rowOf(entry) {
        var entries = device.dataEntries
        for (var i = 0; i < entries.length; ++i) {
            if (entries[i] === entry)
                return i
        }
        return -1
    }

    // The highlight follows the recording shown, also when a pane chose it (a voice note's
    // field recording).
    Connections {
        target: presenter
        function onDataEntryChanged() {
            indexList.currentIndex = view.rowOf(presenter.dataEntry)
        }
    }

    // The index takes the keyboard's focus whenever the view comes to the top.
    Stack.onStatusChanged: {
        if (Stack.status === Stack.Active)
            indexList.forceActiveFocus()
    }

    // The header above the index: the meter's calibration once it is due. Read again each
    // time the view comes to the top (the archive view may have changed the date).
    Text {
        id: calibrationLine
        objectName: "calibrationDue"
        x: 30
        y: 10
        visible: text !== ""
        text: (view.Stack.status, device.connected)
              ? calibration.dueText(meterNames.calibratedOf(device.deviceID.barcode)) : ""
        color: "#f6861f"
        font.pixelSize: 12
    }

    // A meter that holds nothing says so in place of an empty index.
    Column {
        objectName: "emptyMeterPanel"
        anchors.centerIn: parent
        spacing: 10
        visible: meterContents.empty

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: meterContents.erased ? awesome.icons.fa_check_circle_o : awesome.icons.fa_inbox
            color: "white"
            font.family: awesome.family
            font.pixelSize: 50
        }
        Text {
            objectName: "title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: meterContents.emptyText
            color: "white"
            font.pixelSize: 30
        }
    }

    Controls.FocusRing {
        target: indexList
        gap: 3
        visible: indexList.activeFocus && indexList.visible
    }

    Controls.ListGroup {
        id: indexList
        objectName: "indexList"
        Accessible.name: qsTr("Recordings")
        x: 30
        width: 120
        visible: !meterContents.empty
        anchors.top: calibrationLine.visible ? calibrationLine.bottom : parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        model: device.dataEntries
        // A new model puts the highlight on its first row; a refresh may also push the recording
        // shown down by the new ones above it. The highlight stays on the recording shown.
        onModelChanged: currentIndex = view.rowOf(presenter.dataEntry)
        delegate: Controls.ListGroupItem {
            objectName: "indexRow" + index
            text: modelData.timeString
            description: rowDescription.text
            icon: view.glyphFor(modelData)
            loading: modelData.loading
            // The revision makes the mark follow what the archive holds.
            mark: archiveKeeper.revision >= 0 && archiveKeeper.isArchived(modelData)
                  ? awesome.icons.fa_archive : ""
            markName: mark !== "" ? qsTr("In the archive") : ""
            onSelected: view.select(index, item)

            Korvane.RecordingDescription {
                id: rowDescription
                entry: modelData
            }
        }
    }

    Item {
        id: paneArea
        anchors.left: indexList.right
        anchors.right: parent.right
        anchors.top: calibrationLine.visible ? calibrationLine.bottom : parent.top
        visible: !meterContents.empty
        anchors.bottom: parent.bottom
        anchors.leftMargin: 30
        anchors.rightMargin: 40
        anchors.topMargin: 10
        anchors.bottomMargin: 10

        Data_Nothing {
            objectName: "nothingPane"
            anchors.fill: parent
            visible: presenter.mode === Korvane.DataEntryPresenter.Nothing
        }
        Data_Field {
            id: fieldPane
            objectName: "fieldPane"
            anchors.fill: parent
            visible: presenter.mode === Korvane.DataEntryPresenter.Field
            onTop: view.Stack.status === Stack.Active
        }
        Data_Audio {
            objectName: "audioPane"
            anchors.fill: parent
            visible: presenter.mode === Korvane.DataEntryPresenter.Audio
            onTop: view.Stack.status === Stack.Active
        }
    }

    // Chevrons that scroll a zoomed chart towards earlier or later times.
    Controls.IconButton {
        objectName: "chevronLeft"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -20
        visible: fieldPane.visible && fieldPane.scrollArea.contentWidth > fieldPane.scrollArea.width
        icon: awesome.icons.fa_chevron_left
        Accessible.name: qsTr("Earlier")
        font.pixelSize: 20
        onClicked: fieldPane.scrollArea.flick(5 * fieldPane.scrollArea.width, 0)
    }
    Controls.IconButton {
        objectName: "chevronRight"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -20
        visible: fieldPane.visible && fieldPane.scrollArea.contentWidth > fieldPane.scrollArea.width
        icon: awesome.icons.fa_chevron_right
        Accessible.name: qsTr("Later")
        font.pixelSize: 20
        onClicked: fieldPane.scrollArea.flick(-5 * fieldPane.scrollArea.width, 0)
    }
}

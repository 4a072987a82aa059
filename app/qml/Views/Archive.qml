// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import quillon.korvane 1.0 as Korvane
import "qrc:/Controls" as Controls

// Every archived recording, of every meter, with or without a meter attached: on the left the
// recordings grouped by meter and by day, newest first, narrowed by a search; on the right the
// recording selected, in the panes the meter's recordings use, with what users wrote about it.
// Recordings are chosen with their boxes (or a whole day, a site, all shown) for a survey report.
Rectangle {
    id: view
    objectName: "archiveView"
    width: 1140
    height: 550
    color: "#111"
    clip: true

    readonly property bool onTop: view.Stack.status === Stack.Active

    // Escape goes back as Back does, from the list, a field or a button of the view.
    Keys.onEscapePressed: flow.closeView()

    // Starts writing the survey report of the chosen recordings to the file at url; the header
    // line shows its progress.
    function saveSurvey(url) {
        if (!archiveBrowser.writeSurvey(url))
            notification.show(qsTr("No survey report written"), awesome.icons.fa_warning, 3000)
    }
    function chooseSurveyFile() {
        surveyConfirmation.visible = false
        surveySave.open()
    }

    function glyphFor(type) {
        if (type === Korvane.DataEntry.Field)
            return awesome.icons.fa_line_chart
        if (type === Korvane.DataEntry.Audio)
            return awesome.icons.fa_volume_up
        return awesome.icons.fa_question_circle
    }

    // Whatever another program (or the background archiving) added meanwhile shows each time
    // the view comes to the top.
    // The keyboard starts in the list, on the recording shown.
    onOnTopChanged: {
        if (!onTop)
            return
        archiveBrowser.reload()
        var shown = archiveBrowser.rows.rowOf(archiveBrowser.selection.id)
        if (shown >= 0)
            archiveList.currentIndex = shown
        archiveList.forceActiveFocus()
    }
    // What the window's own archiving adds shows while the view is open.
    Connections {
        target: archiveKeeper
        function onArchivedChanged() {
            if (view.onTop)
                archiveBrowser.listingChanged()
        }
    }

    // The selection, for the panes: a voice note stops when another recording is chosen.
    Korvane.DataEntryPresenter {
        id: archivePresenter
        objectName: "archivePresenter"
        dataEntry: archiveBrowser.selection.entry
        onDataEntryChanged: player.stop()
    }

    Item {
        id: topBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        height: 40

        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            // Back where the archive was opened from, or to the meter plugged in meanwhile.
            Controls.LabelButton {
                objectName: "archiveBackButton"
                anchors.verticalCenter: parent.verticalCenter
                text: device.connected ? qsTr("Meter's index") : qsTr("Back")
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: flow.closeView()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Archive")
                color: "white"
                font.pixelSize: 18
            }
            Controls.TextBox {
                id: searchBox
                objectName: "archiveSearch"
                anchors.verticalCenter: parent.verticalCenter
                width: 220
                label: qsTr("Search site, operator, note, meter")
                text: archiveBrowser.search
                onTextChanged: archiveBrowser.search = text
            }
            Text {
                objectName: "archiveCount"
                anchors.verticalCenter: parent.verticalCenter
                text: archiveBrowser.countText
                color: "#888"
                font.pixelSize: 10
            }
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Choose")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.LabelButton {
                objectName: "chooseShownButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("All shown")
                Accessible.name: qsTr("Choose all recordings shown")
                Accessible.role: Accessible.Button
                onClicked: archiveBrowser.chooseShown()
            }
            Controls.LabelButton {
                objectName: "clearChoiceButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("None")
                enabled: archiveBrowser.choice.count > 0
                Accessible.name: qsTr("Choose no recording")
                Accessible.role: Accessible.Button
                onClicked: archiveBrowser.clearChosen()
            }
            Controls.LabelButton {
                objectName: "surveyReportButton"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Survey report (%1)").arg(archiveBrowser.choice.fieldCount)
                enabled: archiveBrowser.choice.fieldCount > 0 && !archiveBrowser.survey.running
                Accessible.name: qsTr("Save the survey report of the chosen recordings")
                Accessible.role: Accessible.Button
                onClicked: {
                    if (archiveBrowser.survey.asksFirst(archiveBrowser.choice.fieldCount))
                        surveyConfirmation.visible = true
                    else
                        view.chooseSurveyFile()
                }
            }
            Korvane.SaveRequest {
                id: surveySave
                objectName: "surveySave"
                kind: Korvane.SaveRequest.SurveyReport
                onAccepted: view.saveSurvey(file)
            }
        }
    }

    // A big survey is confirmed first: it takes a while.
    Rectangle {
        id: surveyConfirmation
        objectName: "surveyConfirmation"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        height: 36
        z: 2
        visible: false
        color: "#222"

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: confirmRow.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 12
            text: qsTr("A survey report of %1 recordings takes a while; the window stays usable meanwhile.")
                  .arg(archiveBrowser.choice.fieldCount)
        }
        Row {
            id: confirmRow
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Controls.LabelButton {
                objectName: "surveyConfirmButton"
                text: qsTr("Write it")
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: view.chooseSurveyFile()
            }
            Controls.LabelButton {
                objectName: "surveyDeclineButton"
                text: qsTr("Cancel")
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: surveyConfirmation.visible = false
            }
        }
    }

    // What went wrong last: the archive cannot be opened, an edit was refused.
    Text {
        id: problemLine
        objectName: "archiveProblem"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: topBar.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        height: visible ? 18 : 0
        visible: text !== ""
        text: archiveBrowser.errorString
        color: "#f6861f"
        font.pixelSize: 12
        elide: Text.ElideRight
    }

    ListView {
        id: archiveList
        objectName: "archiveList"
        anchors.left: parent.left
        anchors.top: problemLine.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.topMargin: 6
        anchors.bottomMargin: 10
        width: 320
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: archiveBrowser.rows
        spacing: 2
        // With the keyboard's focus, Up and Down walk the rows; Enter shows a recording, chooses
        // a day or edits a meter's name; Space ticks a recording's box.
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Archived recordings")
        Keys.onReturnPressed: {
            if (currentItem)
                currentItem.activate()
        }
        Keys.onEnterPressed: {
            if (currentItem)
                currentItem.activate()
        }
        Keys.onSpacePressed: {
            if (currentItem)
                currentItem.tick()
        }

        delegate: Item {
            id: row
            readonly property var info: model
            readonly property string kind: info.kind

            function activate() {
                if (kind === "recording")
                    archiveBrowser.select(info.id)
                else if (kind === "day")
                    archiveBrowser.chooseDay(info.barcode, info.day)
                else
                    meterNameBox.forceActiveFocus()
            }
            function tick() {
                if (kind === "recording")
                    archiveBrowser.setChosen(info.id, !info.chosen)
            }

            // White: the row shown is orange already.
            Controls.FocusRing {
                z: 2
                border.color: "white"
                visible: row.ListView.isCurrentItem && archiveList.activeFocus
            }
            objectName: kind === "recording" ? "archiveRow_" + info.id
                      : kind === "day" ? "archiveDay_" + info.barcode + "_" + info.day
                      : "archiveMeter_" + info.barcode
            width: archiveList.width - 10
            height: kind === "meter" ? 64 : kind === "day" ? 28 : 36

            // A meter: its name (or barcode) and calibration date, edited in place.
            Rectangle {
                anchors.fill: parent
                visible: row.kind === "meter"
                color: "#2a2a2a"
                radius: 3

                Text {
                    x: 8
                    y: 6
                    text: row.info.title + (row.info.name !== "" ? "  ·  " + row.info.barcodeText : "")
                    color: "white"
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    width: parent.width - 16 - (calibrationDue.visible ? calibrationDue.width + 8 : 0)
                }
                Text {
                    id: calibrationDue
                    objectName: "meterCalibrationDue_" + row.info.barcode
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    y: 8
                    visible: text !== ""
                    text: row.kind === "meter" ? calibration.dueText(row.info.calibrated) : ""
                    color: "#f6861f"
                    font.pixelSize: 11
                }
                Row {
                    x: 8
                    y: 30
                    spacing: 6
                    Controls.TextBox {
                        id: meterNameBox
                        objectName: "meterName_" + row.info.barcode
                        activeFocusOnTab: false
                        KeyNavigation.tab: meterCalibratedBox
                        width: 130
                        label: qsTr("Meter name")
                        text: row.kind === "meter" ? row.info.name : ""
                        onEditingFinished: {
                            if (text !== row.info.name)
                                archiveBrowser.setMeterName(row.info.barcode, text)
                        }
                    }
                    Controls.TextBox {
                        id: meterCalibratedBox
                        objectName: "meterCalibrated_" + row.info.barcode
                        activeFocusOnTab: false
                        KeyNavigation.tab: archiveList
                        width: 164
                        label: qsTr("Calibrated (yyyy-MM-dd)")
                        text: row.kind === "meter" ? row.info.calibrated : ""
                        onEditingFinished: {
                            // A date refused shows the one the archive keeps again.
                            if (text !== row.info.calibrated
                                    && !archiveBrowser.setMeterCalibrated(row.info.barcode, text))
                                text = row.info.calibrated
                        }
                    }
                }
            }

            // A day of that meter: its date, and a way to choose all of it.
            Item {
                anchors.fill: parent
                visible: row.kind === "day"

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.info.title !== undefined ? row.info.title : ""
                    color: "#ddd"
                    font.pixelSize: 12
                }
                Controls.LabelButton {
                    objectName: "chooseDay_" + row.info.barcode + "_" + row.info.day
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 26
                    activeFocusOnTab: false
                    text: qsTr("Choose day")
                    Accessible.name: qsTr("Choose every recording of this day")
                    Accessible.role: Accessible.Button
                    onClicked: archiveBrowser.chooseDay(row.info.barcode, row.info.day)
                }
            }

            // A recording: chosen or not, its kind, time and site; a click shows it.
            Rectangle {
                id: recordingRow
                readonly property bool isCurrent: row.kind === "recording"
                                                  && archiveBrowser.selection.id === row.info.id
                anchors.fill: parent
                visible: row.kind === "recording"
                color: isCurrent ? "#f6861f" : (recordingMouse.containsMouse ? "#FFB060" : "#444")
                readonly property color foreground: (isCurrent || recordingMouse.containsMouse)
                                                    ? "#000" : "#f6861f"

                MouseArea {
                    id: recordingMouse
                    objectName: "selectArea"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    Accessible.name: qsTr("Show the recording of %1").arg(row.info.time)
                    Accessible.role: Accessible.ListItem
                    onClicked: {
                        archiveList.currentIndex = index
                        archiveBrowser.select(row.info.id)
                    }
                }
                CheckBox {
                    id: chooseBox
                    objectName: "choose_" + row.info.id
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    activeFocusOnTab: false
                    Accessible.name: qsTr("Choose for the survey report")
                    onClicked: archiveBrowser.setChosen(row.info.id, checked)
                    // The choice's own: a click, a whole day or None change it alike.
                    Binding on checked {
                        value: row.kind === "recording" && row.info.chosen === true
                    }
                }
                Controls.FocusRing {
                    target: chooseBox
                    gap: 2
                }
                Text {
                    id: typeGlyph
                    anchors.left: chooseBox.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: row.kind === "recording" ? view.glyphFor(row.info.type) : ""
                    color: recordingRow.foreground
                    font.family: awesome.family
                    font.pixelSize: 14
                }
                Text {
                    id: timeText
                    anchors.left: typeGlyph.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.info.time !== undefined ? row.info.time : ""
                    color: recordingRow.foreground
                    font.pixelSize: 14
                }
                Text {
                    anchors.left: timeText.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.info.site !== undefined ? row.info.site : ""
                    color: recordingRow.foreground
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
        }
    }

    Item {
        id: detailArea
        anchors.left: archiveList.right
        anchors.right: parent.right
        anchors.top: problemLine.bottom
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 30
        anchors.topMargin: 6
        anchors.bottomMargin: 10

        // What users wrote about the recording, each written to the archive when edited.
        Row {
            id: annotations
            objectName: "annotations"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: visible ? 30 : 0
            spacing: 6
            visible: archiveBrowser.selection.id !== ""

            Controls.TextBox {
                objectName: "siteField"
                width: 170
                label: qsTr("Site")
                text: archiveBrowser.selection.site
                onEditingFinished: {
                    if (text !== archiveBrowser.selection.site)
                        archiveBrowser.annotate("site", text)
                }
            }
            Controls.TextBox {
                objectName: "operatorField"
                width: 130
                label: qsTr("Operator")
                text: archiveBrowser.selection.operatorName
                onEditingFinished: {
                    if (text !== archiveBrowser.selection.operatorName)
                        archiveBrowser.annotate("operator", text)
                }
            }
            Controls.TextBox {
                objectName: "noteField"
                width: 230
                label: qsTr("Note")
                text: archiveBrowser.selection.note
                onEditingFinished: {
                    if (text !== archiveBrowser.selection.note)
                        archiveBrowser.annotate("note", text)
                }
            }
            Controls.LabelButton {
                objectName: "chooseSiteButton"
                height: 30
                text: qsTr("Choose site")
                enabled: archiveBrowser.selection.site !== ""
                Accessible.name: qsTr("Choose every recording of this site")
                Accessible.role: Accessible.Button
                onClicked: archiveBrowser.chooseSite(archiveBrowser.selection.site)
            }
        }
        Text {
            id: meterLine
            objectName: "archiveMeterLine"
            anchors.left: parent.left
            anchors.top: annotations.bottom
            anchors.topMargin: 2
            visible: archiveBrowser.selection.id !== ""
            height: visible ? 14 : 0
            text: qsTr("Meter %1 · recording %2").arg(archiveBrowser.selection.meterTitle)
                                                 .arg(archiveBrowser.selection.id)
            color: "#888"
            font.pixelSize: 10
        }

        Item {
            id: paneArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: meterLine.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: 4

            Column {
                objectName: "archiveNothingPane"
                anchors.centerIn: parent
                spacing: 10
                visible: archivePresenter.mode === Korvane.DataEntryPresenter.Nothing

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: awesome.icons.fa_archive
                    color: "white"
                    font.family: awesome.family
                    font.pixelSize: 50
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: archiveBrowser.recordingCount > 0 ? qsTr("Nothing Selected")
                                                            : qsTr("The archive is empty")
                    color: "white"
                    font.pixelSize: 30
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: archiveBrowser.location
                    color: "#888"
                    font.pixelSize: 12
                }
            }
            Data_Field {
                objectName: "fieldPane"
                anchors.fill: parent
                visible: archivePresenter.mode === Korvane.DataEntryPresenter.Field
                onTop: view.onTop
                fieldEntry: archivePresenter.fieldDataEntry
                voiceNoteEntries: archiveBrowser.selection.voiceNotes
                isPublic: archiveBrowser.selection.isPublic
                chartScale: archiveBrowser.selection.chartScale
                savePdf: function (url) {
                    fileExport.url = url
                    fileExport.write(archiveBrowser.reportPdf())
                }
                saveSpanPdf: function (url, first, last) {
                    fileExport.url = url
                    fileExport.write(archiveBrowser.spanReportPdf(first, last))
                }
            }
            Data_Audio {
                objectName: "audioPane"
                anchors.fill: parent
                visible: archivePresenter.mode === Korvane.DataEntryPresenter.Audio
                onTop: view.onTop
                // Space in the list ticks the recording's box.
                playsOnSpace: !archiveList.activeFocus
                audioEntry: archivePresenter.audioDataEntry
                // The archive's notes are not looked up among the meter's recordings.
                fieldRecordings: []
                saveWav: function (url) {
                    if (!archivePresenter.audioDataEntry)
                        return
                    fileExport.url = url
                    fileExport.write(archivePresenter.audioDataEntry.wavData)
                }
            }
        }
    }
}

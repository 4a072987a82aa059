// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.6
import Qt.labs.settings 1.0
import quillon.korvane 1.0 as Korvane
import quillon.graph 1.0 as Graph
import "qrc:/Controls" as Controls

// The data view's pane for a field recording: exposure (or E-field and H-field) against time,
// zoomable, following the newest recording while the meter is still writing it.
Item {
    id: pane

    property real zoom: 1
    property bool showAdvancedData: false
    property real minZoom: 1
    property real maxZoom: 10
    property real zoomStep: 1
    // The time and percentage axes, their grid and the dashed line at the limit; remembered.
    property bool showScales: false
    // Counts the chart's changes, so that the voice-note marks follow its range.
    property int chartRevision: 0
    // The voice note last started from a mark (playing while player.isPlaying).
    property QtObject playedNote: null
    property alias scrollArea: scrollArea
    // Whether the view that holds the pane is the one on top of the stack: a view covered by
    // another (Diagnostics, Clear Device, Saving Files) reads nothing.
    property bool onTop: true
    // The recording shown and the limit it was measured against: the meter's selection unless
    // the view holding the pane says otherwise (the archive's recordings).
    property Korvane.FieldDataEntry fieldEntry: presenter.fieldDataEntry
    // The recordings whose voice notes spoken during fieldEntry are marked on its graph.
    property var voiceNoteEntries: device.dataEntries
    property bool isPublic: device.isPublic
    property real chartScale: device.chartScale
    // What the PDF button's file dialog writes: a function of the chosen file's URL; null is
    // the window's own (the report of the meter's recording).
    property var savePdf: null

    // True while the pane shows the recording the meter may still be writing.
    readonly property bool showsNewest: pane.fieldEntry !== null
                                        && device.dataEntries.length > 0
                                        && pane.fieldEntry === device.dataEntries[0]

    function setupSeries() {
        lineGraph.clearSeries()
        if (showAdvancedData) {
            lineGraph.addSeries(eFieldSeries)
            lineGraph.addSeries(hFieldSeries)
        } else {
            lineGraph.addSeries(exposureSeries)
        }
    }

    // Sets the zoom and moves the chart so that the moment at anchor (a position in the
    // visible area) stays where it is: the pointer for the wheel, the middle for the buttons.
    function zoomAbout(newZoom, anchor) {
        var x = chartZoom.contentXAfterZoom(scrollArea.contentX, anchor, scrollArea.width,
                                            zoom, newZoom)
        zoom = newZoom
        scrollArea.contentX = x
    }

    // The zoom buttons and their shortcuts, about the middle of the visible part.
    function zoomIn() {
        zoomAbout(Math.min(maxZoom, zoom + zoomStep), scrollArea.width / 2)
    }
    function zoomOut() {
        zoomAbout(Math.max(minZoom, zoom - zoomStep), scrollArea.width / 2)
    }
    function resetZoom() {
        zoomAbout(minZoom, scrollArea.width / 2)
    }

    // "PDF": the save dialog for the recording's report; its acceptance writes it.
    function openPdfDialog() {
        fileDialog.save = pane.savePdf
        fileDialog.title = qsTr("Save PDF Report")
        fileDialog.nameFilters = [qsTr("PDF Files (*.pdf)")]
        fileDialog.open()
    }

    // The pane's shortcuts work while it shows a recording on the view on top.
    readonly property bool keysActive: visible && onTop && pane.fieldEntry !== null

    Shortcut {
        id: copyCsvShortcut
        sequence: "Ctrl+C"
        enabled: pane.keysActive
        onActivated: exportCSV.format(pane.fieldEntry, true)
    }
    Shortcut {
        id: copyTsvShortcut
        sequence: "Ctrl+Shift+C"
        enabled: pane.keysActive
        onActivated: exportTSV.format(pane.fieldEntry, true)
    }
    Shortcut {
        id: savePdfShortcut
        sequence: "Ctrl+P"
        enabled: pane.keysActive && savePdfButton.enabled
        onActivated: pane.openPdfDialog()
    }
    Shortcut {
        id: zoomInShortcut
        sequence: "Ctrl++"
        enabled: pane.keysActive
        onActivated: pane.zoomIn()
    }
    Shortcut {
        id: zoomOutShortcut
        sequence: "Ctrl+-"
        enabled: pane.keysActive
        onActivated: pane.zoomOut()
    }
    Shortcut {
        id: resetZoomShortcut
        sequence: "Ctrl+0"
        enabled: pane.keysActive
        onActivated: pane.resetZoom()
    }

    Component.onCompleted: setupSeries()
    onShowAdvancedDataChanged: setupSeries()
    onZoomChanged: scrollArea.returnToBounds()

    Korvane.ChartZoom {
        id: chartZoom
    }

    // A moment asked for from the voice-note pane (presenter.focusTime): once the recording's
    // readings are in, the chart zooms in with that moment in the middle.
    function showFocus() {
        if (isNaN(presenter.focusTime) || pane.fieldEntry === null
                || pane.fieldEntry !== presenter.dataEntry || !pane.fieldEntry.loaded
                || scrollArea.width <= 0)
            return
        var z = chartZoom.focusZoom(zoom, maxZoom)
        zoom = z
        scrollArea.contentX = chartZoom.contentXCentredOn(
                    lineGraph.xToPixel(presenter.focusTime, scrollArea.width * z),
                    scrollArea.width, z)
        presenter.clearFocus()
    }
    Connections {
        target: presenter
        function onFocusTimeChanged() { pane.showFocus() }
    }
    onChartRevisionChanged: showFocus()
    Korvane.ReadingReadout {
        id: readout
        fieldEntry: pane.fieldEntry
        advanced: pane.showAdvancedData
        chart: lineGraph
        pointerX: pointerArea.mouseX
        chartWidth: scrollArea.contentWidth
        pointerInside: pointerArea.containsMouse
    }
    Settings {
        category: "FieldPane"
        property alias showScales: pane.showScales
    }
    Korvane.VoiceNoteMarks {
        id: voiceNotes
        objectName: "voiceNotes"
        fieldEntry: pane.fieldEntry
        entries: pane.voiceNoteEntries
    }
    Korvane.FieldStatisticsSummary {
        id: statistics
        fieldEntry: pane.fieldEntry
    }

    Graph.PercentAxis {
        id: percentAxis
        min: 0
        max: pane.chartScale
        ticks: 8
    }
    Graph.DateAxis {
        id: dateAxis
    }
    Korvane.ExposureGraph {
        id: exposureSeries
        objectName: "exposureSeries"
        label: "Exposure"
        strokeColor: "#f6861f"
        strokeWeight: 2
        fieldEntry: pane.fieldEntry
    }
    Korvane.EFieldGraph {
        id: eFieldSeries
        objectName: "eFieldSeries"
        label: "EField"
        strokeColor: "#035888"
        strokeWeight: 2
        fieldEntry: pane.fieldEntry
    }
    Korvane.HFieldGraph {
        id: hFieldSeries
        objectName: "hFieldSeries"
        label: "HField"
        strokeColor: "#d43f3a"
        strokeWeight: 2
        fieldEntry: pane.fieldEntry
    }
    Graph.Line {
        id: lineGraph
        objectName: "lineGraph"
        xAxis: dateAxis
        yAxis: percentAxis
        drawAxes: pane.showScales
        drawGridLines: pane.showScales
        drawLimitLine: pane.showScales
        limitValue: 1
        onChanged: pane.chartRevision++
    }

    // Live reload: the newest recording is read again every second while it is shown.
    Timer {
        objectName: "liveReloadTimer"
        interval: 1000
        repeat: true
        running: pane.onTop && device.connected && pane.showsNewest
        onTriggered: pane.fieldEntry.load(device, true)
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40

        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Controls.IconButton {
                objectName: "advancedButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_area_chart
                Accessible.name: pane.showAdvancedData ? qsTr("Show exposure")
                                                       : qsTr("Show E-field and H-field")
                tooltip: Accessible.name
                onClicked: pane.showAdvancedData = !pane.showAdvancedData
            }
            Controls.IconButton {
                objectName: "zoomOutButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_search_minus
                enabled: pane.zoom >= pane.minZoom + pane.zoomStep
                Accessible.name: qsTr("Zoom out")
                tooltip: Accessible.name + " (" + zoomOutShortcut.nativeText + ")"
                onClicked: pane.zoomOut()
            }
            Controls.IconButton {
                objectName: "zoomInButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_search_plus
                enabled: pane.zoom <= pane.maxZoom - pane.zoomStep
                Accessible.name: qsTr("Zoom in")
                tooltip: Accessible.name + " (" + zoomInShortcut.nativeText + ")"
                onClicked: pane.zoomIn()
            }
            Controls.IconButton {
                objectName: "scalesButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_th
                color: pane.showScales ? "#333" : "transparent"
                Accessible.role: Accessible.CheckBox
                Accessible.name: qsTr("Show scales")
                Accessible.checkable: true
                Accessible.checked: pane.showScales
                onClicked: pane.showScales = !pane.showScales
            }
            Item {
                width: 8
                height: 1
            }
            Controls.StatusEntry {
                objectName: "legendExposure"
                anchors.verticalCenter: parent.verticalCenter
                visible: !pane.showAdvancedData
                text: qsTr("Exposure")
                statusColor: "#f6861f"
            }
            Controls.StatusEntry {
                objectName: "legendEField"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.showAdvancedData
                text: qsTr("E-Field")
                statusColor: "#035888"
            }
            Controls.StatusEntry {
                objectName: "legendHField"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.showAdvancedData
                text: qsTr("H-Field")
                statusColor: "#d43f3a"
            }
            Text {
                objectName: "limitLabel"
                anchors.verticalCenter: parent.verticalCenter
                // Shortened rather than under the buttons when the pane is narrow.
                width: Math.max(0, Math.min(implicitWidth, outputButtons.x - x - 16))
                elide: Text.ElideRight
                text: pane.isPublic ? qsTr("Percentage of Public exposure limit")
                                      : qsTr("Percentage of Occupational exposure limit")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.StatusEntry {
                objectName: "voiceNotePlaying"
                anchors.verticalCenter: parent.verticalCenter
                visible: player.isPlaying && pane.playedNote !== null
                text: qsTr("Playing voice note")
                statusColor: "#5bc0de"
            }
        }

        Row {
            id: outputButtons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Copy as")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.LabelButton {
                objectName: "copyTsvButton"
                text: "TSV"
                Accessible.name: qsTr("Copy as TSV")
                tooltip: Accessible.name + " (" + copyTsvShortcut.nativeText + ")"
                onClicked: exportTSV.format(pane.fieldEntry, true)
            }
            Controls.LabelButton {
                objectName: "copyCsvButton"
                text: "CSV"
                Accessible.name: qsTr("Copy as CSV")
                tooltip: Accessible.name + " (" + copyCsvShortcut.nativeText + ")"
                onClicked: exportCSV.format(pane.fieldEntry, true)
            }
            Item {
                width: 8
                height: 1
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Save as")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.LabelButton {
                id: savePdfButton
                objectName: "savePdfButton"
                text: "PDF"
                enabled: pane.fieldEntry !== null && pane.fieldEntry.loaded
                Accessible.name: qsTr("Save as PDF")
                tooltip: Accessible.name + " (" + savePdfShortcut.nativeText + ")"
                onClicked: pane.openPdfDialog()
            }
        }
    }

    // Peak, mean, highest six-minute average, time above the limit and duration of the
    // recording, following it while it grows.
    Text {
        id: statisticsLine
        objectName: "statisticsLine"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: 16
        text: statistics.text
        color: "#888"
        font.pixelSize: 10
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Flickable {
        id: scrollArea
        objectName: "chartArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: statisticsLine.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 4
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        Accessible.role: Accessible.Chart
        Accessible.name: pane.showAdvancedData ? qsTr("E-field and H-field against time")
                                               : qsTr("Exposure against time")
        Accessible.description: statistics.text
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, width * pane.zoom)
        contentHeight: height

        Graph.Chart {
            objectName: "chart"
            width: scrollArea.contentWidth
            height: scrollArea.contentHeight
            chart: lineGraph
        }

        // The pointer: the read-out while it hovers, zoom about it with the plain wheel. It
        // takes no buttons, so that dragging pans the chart as the flickable does.
        MouseArea {
            id: pointerArea
            objectName: "pointerArea"
            width: scrollArea.contentWidth
            height: scrollArea.contentHeight
            acceptedButtons: Qt.NoButton
            hoverEnabled: true
            property real wheelRest: 0 // eighths of a degree short of a whole notch

            onWheel: {
                var delta = wheelRest + wheel.angleDelta.y
                var newZoom = chartZoom.zoomForWheel(pane.zoom, delta, pane.minZoom,
                                                     pane.maxZoom, pane.zoomStep)
                wheelRest = delta % 120
                if (newZoom !== pane.zoom)
                    pane.zoomAbout(newZoom, wheel.x - scrollArea.contentX)
                wheel.accepted = true
            }
        }

        // The voice notes spoken during the recording, at their start: hovering one tells its
        // start and length (reading it from the meter first), clicking plays it (or stops it).
        Repeater {
            model: voiceNotes.notes

            Item {
                id: mark
                objectName: "voiceNoteMark"
                readonly property QtObject note: modelData
                readonly property bool hovered: markArea.containsMouse
                // (Read again once the note is loaded: its length is known then.)
                readonly property string text: note ? (note.loaded, voiceNotes.describe(note)) : ""
                property bool playWhenLoaded: false

                // Plays the note, or stops it while it plays.
                function play() {
                    if (player.isPlaying && pane.playedNote === note) {
                        player.pause()
                        return
                    }
                    pane.playedNote = note
                    if (note.loaded) {
                        player.play(note.rawData)
                    } else {
                        playWhenLoaded = true
                        note.load(device)
                    }
                }

                x: (pane.chartRevision, lineGraph.xToPixel(voiceNotes.startOf(note),
                                                           scrollArea.contentWidth)) - width / 2
                width: 18
                height: scrollArea.contentHeight

                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: play()

                Connections {
                    target: mark.note
                    function onLoadedChanged() {
                        if (mark.playWhenLoaded && mark.note.loaded) {
                            mark.playWhenLoaded = false
                            if (pane.playedNote === mark.note)
                                player.play(mark.note.rawData)
                        }
                    }
                }
                Rectangle {
                    x: Math.floor(parent.width / 2)
                    width: 1
                    height: parent.height
                    color: "#5bc0de"
                    opacity: 0.6
                }
                Rectangle {
                    id: markGlyph
                    objectName: "voiceNoteGlyph"
                    width: parent.width
                    height: parent.width
                    radius: width / 2
                    color: mark.hovered ? "#5bc0de" : "#1d4f60"

                    Text {
                        anchors.centerIn: parent
                        text: awesome.icons.fa_microphone
                        font.family: awesome.family
                        font.pixelSize: 11
                        color: "white"
                    }
                    MouseArea {
                        id: markArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onContainsMouseChanged: {
                            if (containsMouse && !mark.note.loaded)
                                mark.note.load(device)
                        }
                        onClicked: mark.play()
                    }
                }
                Rectangle {
                    objectName: "voiceNoteTip"
                    visible: mark.hovered
                    // Beside the mark, on its left near the visible area's right edge.
                    x: mark.x + parent.width + 4 + width > scrollArea.contentX + scrollArea.width
                       ? -4 - width : parent.width + 4
                    y: 0
                    width: tipText.implicitWidth + 12
                    height: tipText.implicitHeight + 8
                    color: "#222"
                    border.color: "#5bc0de"
                    radius: 2

                    Text {
                        id: tipText
                        objectName: "voiceNoteText"
                        anchors.centerIn: parent
                        text: mark.text
                        color: "#ddd"
                        font.pixelSize: 11
                    }
                }
            }
        }

        Rectangle {
            objectName: "readoutLine"
            visible: readoutBox.visible
            x: Math.round(pointerArea.mouseX)
            width: 1
            height: scrollArea.contentHeight
            color: "#aaa"
        }
        Rectangle {
            id: readoutBox
            objectName: "readoutBox"
            readonly property string text: readout.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: pointerArea.containsMouse && text !== ""
            // Beside the pointer, on its left near the visible area's right edge.
            x: pointerArea.mouseX + 8 + width > scrollArea.contentX + scrollArea.width
               ? pointerArea.mouseX - 8 - width : pointerArea.mouseX + 8
            y: 8
            width: readoutText.implicitWidth + 12
            height: readoutText.implicitHeight + 8
            color: "#222"
            border.color: "#555"
            radius: 2

            Text {
                id: readoutText
                objectName: "readoutText"
                anchors.centerIn: parent
                text: readoutBox.text
                color: "#ddd"
                font.pixelSize: 11
            }
        }
    }

    // The first read of a recording: how far it has come (not the live reloads, which are short).
    Column {
        objectName: "loadingFieldPanel"
        anchors.centerIn: scrollArea
        spacing: 10
        visible: pane.fieldEntry !== null && pane.fieldEntry.firstLoad

        Controls.Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            active: parent.visible
            color: "white"
            font.pixelSize: 50
        }
        Text {
            objectName: "loadingPercent"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.visible ? qsTr("Loading %1 %").arg(pane.fieldEntry.loadProgress) : ""
            color: "white"
            font.pixelSize: 14
        }
    }
}

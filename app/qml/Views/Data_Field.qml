// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.6
import quillon.korvane 1.0 as Korvane
import quillon.graph 1.0 as Graph
import "qrc:/Controls" as Controls

// The data view's pane for a field recording: exposure (or E-field and H-field) against time,
// zoomable, following the newest recording while the meter is still writing it. The chart shows
// the part in view with its own scales; the flickable area only keeps the place (contentX of a
// content zoom times as wide). Plain drag pans, the wheel zooms, Shift+drag marks a span.
Item {
    id: pane

    property real zoom: 1
    property bool showAdvancedData: false
    property real minZoom: 1
    property real maxZoom: 10
    property real zoomStep: 1
    // The time and percentage axes, their grid and the dashed line at the limit; remembered.
    property alias showScales: chartScales.showScales
    // The percentage axis fitted to the readings in view; remembered.
    property alias fitScale: chartScales.fit
    // Escape clears a marked span: the pane takes it while one is marked.
    readonly property bool consumesEscape: keysActive && span.active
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
    // What the PDF button's save request writes: a function of the chosen file's URL; null is
    // the window's own (the report of the meter's recording).
    property var savePdf: null
    // What the span's PDF button writes: a function of the URL and the span's first and last
    // reading; null is the window's own (the report of that part of the meter's recording).
    property var saveSpanPdf: null

    // True while the pane shows the recording the meter may still be writing.
    readonly property bool showsNewest: pane.fieldEntry !== null
                                        && pane.fieldEntry === device.newestFieldRecording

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

    // A recording opens whole (then at the moment asked for, if one is).
    onFieldEntryChanged: {
        zoom = minZoom
        scrollArea.contentX = 0
        openedEntry = fieldEntry
        showFocus()
    }

    // The moment at x of the visible chart.
    function timeAt(x) {
        return readout.timeAt(lineGraph, x, viewport.width)
    }

    // Shift+arrows: the span's moving end by a fiftieth of the part in view.
    function stepSpan(direction) {
        var shown = lineGraph.visibleRange()
        span.stepEnd(direction, shown.width / 50, shown.x + shown.width / 2)
    }

    function zoomToSpan() {
        if (!span.active)
            return
        var start = lineGraph.fractionOf(span.start)
        var end = lineGraph.fractionOf(span.end)
        var newZoom = chartZoom.zoomToShow(start, end, minZoom, maxZoom)
        zoom = newZoom
        scrollArea.contentX = chartZoom.contentXToShow(start, end, scrollArea.width, newZoom)
    }

    // The span's report: its save request, whose acceptance writes it.
    function openSpanPdfDialog() {
        spanReportSave.open(pane.fieldEntry, {first: span.first, last: span.last})
    }

    // "PDF": the save request for the recording's report; its acceptance writes it.
    function openPdfDialog() {
        reportSave.open(pane.fieldEntry)
    }

    Korvane.SaveRequest {
        id: reportSave
        objectName: "reportSave"
        kind: Korvane.SaveRequest.Report
        onAccepted: {
            if (pane.savePdf)
                pane.savePdf(file)
            else
                mainWindow.saveReportFile(file)
        }
    }

    Korvane.SaveRequest {
        id: spanReportSave
        objectName: "spanReportSave"
        kind: Korvane.SaveRequest.SpanReport
        onAccepted: {
            if (pane.saveSpanPdf) {
                pane.saveSpanPdf(file, detail.first, detail.last)
                return
            }
            if (!recording)
                return
            fileExport.url = file
            fileExport.write(reportMaker.spanPdf(recording, device, detail.first, detail.last))
        }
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

    Shortcut {
        id: spanLaterShortcut
        sequence: "Shift+Right"
        enabled: pane.keysActive
        onActivated: pane.stepSpan(1)
    }
    Shortcut {
        id: spanEarlierShortcut
        sequence: "Shift+Left"
        enabled: pane.keysActive
        onActivated: pane.stepSpan(-1)
    }
    Shortcut {
        id: clearSpanShortcut
        sequence: "Escape"
        enabled: pane.consumesEscape
        onActivated: span.clear()
    }

    Component.onCompleted: {
        setupSeries()
        openedEntry = fieldEntry
    }
    onShowAdvancedDataChanged: setupSeries()
    onZoomChanged: scrollArea.returnToBounds()

    Korvane.ChartZoom {
        id: chartZoom
    }

    // A moment asked for from the voice-note pane (presenter.focusTime): once the recording has
    // opened (at zoom 1) and its readings are in, the chart zooms in with that moment in the
    // middle. Asked before the pane opened the recording, it waits for the opening, which would
    // otherwise undo it.
    property QtObject openedEntry: null
    function showFocus() {
        if (isNaN(presenter.focusTime) || pane.fieldEntry === null
                || pane.fieldEntry !== pane.openedEntry
                || pane.fieldEntry !== presenter.dataEntry || !pane.fieldEntry.loaded
                || scrollArea.width <= 0)
            return
        var moment = lineGraph.fractionOf(presenter.focusTime)
        var newZoom = chartZoom.focusZoom(zoom, maxZoom)
        zoom = newZoom
        scrollArea.contentX = chartZoom.contentXToShow(moment, moment, scrollArea.width, newZoom)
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
        chartWidth: viewport.width
        pointerInside: pointerArea.containsMouse
    }
    Korvane.ChartScales {
        id: chartScales
    }
    Korvane.ChartSpan {
        id: span
        objectName: "span"
        fieldEntry: pane.fieldEntry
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
        fit: chartScales.fit
        ticks: 8
    }
    Graph.DateAxis {
        id: dateAxis
        ticks: 8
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
        drawAxes: chartScales.drawScales
        drawGridLines: chartScales.drawScales
        drawLimitLine: chartScales.drawScales
        limitValue: 1
        // The part that the flickable area's place shows.
        viewStart: scrollArea.contentWidth > 0 ? scrollArea.contentX / scrollArea.contentWidth : 0
        viewLength: scrollArea.contentWidth > 0 ? scrollArea.width / scrollArea.contentWidth : 1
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
            Controls.IconButton {
                objectName: "fitButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_arrows_v
                color: pane.fitScale ? "#333" : "transparent"
                Accessible.role: Accessible.CheckBox
                Accessible.name: qsTr("Fit the scale to the readings")
                Accessible.checkable: true
                Accessible.checked: pane.fitScale
                tooltip: Accessible.name
                onClicked: pane.fitScale = !pane.fitScale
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

    // The span marked on the chart: its figures (what can be done with it is on the chart).
    Item {
        id: spanBar
        objectName: "spanBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: statisticsLine.bottom
        height: span.active ? 16 : 0
        visible: span.active

        Rectangle {
            id: spanSwatch
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            color: "#5bc0de"
        }
        Text {
            objectName: "spanFigures"
            anchors.left: spanSwatch.right
            anchors.leftMargin: 5
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: span.text
            color: "#ddd"
            font.pixelSize: 10
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Flickable {
        id: scrollArea
        objectName: "chartArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: spanBar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 4
        clip: true
        flickableDirection: Flickable.HorizontalFlick
        // The pointer area pans (and marks spans); the chevrons flick.
        interactive: false
        Accessible.role: Accessible.Chart
        Accessible.name: pane.showAdvancedData ? qsTr("E-field and H-field against time")
                                               : qsTr("Exposure against time")
        Accessible.description: statistics.text
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, width * pane.zoom)
        contentHeight: height

        // What the visible area shows, kept in place as the content moves under it.
        Item {
            id: viewport
            objectName: "chartViewport"
            x: scrollArea.contentX
            width: scrollArea.width
            height: scrollArea.height

            Graph.Chart {
                objectName: "chart"
                anchors.fill: parent
                chart: lineGraph
            }
            // Where the chart draws its lines: marks and the span show only there.
            readonly property rect plot: (pane.chartRevision,
                                          lineGraph.plotRect(Qt.rect(0, 0, width, height)))

            // The span, from its first to its last reading.
            Rectangle {
                id: spanShade
                objectName: "spanShade"
                readonly property real from: (pane.chartRevision,
                                              lineGraph.xToPixel(span.start, viewport.width))
                readonly property real to: (pane.chartRevision,
                                            lineGraph.xToPixel(span.end, viewport.width))
                visible: span.active && to >= viewport.plot.x
                         && from <= viewport.plot.x + viewport.plot.width
                x: Math.max(Math.floor(viewport.plot.x), Math.floor(from))
                width: Math.max(1, Math.min(Math.ceil(viewport.plot.x + viewport.plot.width),
                                            Math.ceil(to)) - x)
                height: parent.height
                color: "#335bc0de"
                border.color: "#5bc0de"
                border.width: 1
            }

            // The pointer: the read-out while it hovers, zoom about it with the plain wheel,
            // pan by dragging, mark a span by dragging with Shift held.
            MouseArea {
                id: pointerArea
                objectName: "pointerArea"
                anchors.fill: parent
                hoverEnabled: true
                preventStealing: true
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Drag to pan, Shift+drag to mark a span")
                property real wheelRest: 0 // eighths of a degree short of a whole notch
                property bool marking: false
                property real pressX: 0
                property real pressContentX: 0

                onPressed: {
                    marking = (mouse.modifiers & Qt.ShiftModifier) !== 0
                    pressX = mouse.x
                    pressContentX = scrollArea.contentX
                    if (marking)
                        span.begin(pane.timeAt(mouse.x))
                }
                onPositionChanged: {
                    if (!pressed)
                        return
                    if (marking)
                        span.extendTo(pane.timeAt(mouse.x))
                    else
                        scrollArea.contentX = chartZoom.contentXAfterDrag(
                                    pressContentX, mouse.x - pressX, scrollArea.width, pane.zoom)
                }
                onReleased: marking = false
                onCanceled: marking = false
                onWheel: {
                    var delta = wheelRest + wheel.angleDelta.y
                    var newZoom = chartZoom.zoomForWheel(pane.zoom, delta, pane.minZoom,
                                                         pane.maxZoom, pane.zoomStep)
                    wheelRest = delta % 120
                    if (newZoom !== pane.zoom)
                        pane.zoomAbout(newZoom, wheel.x)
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

                    readonly property real at: (pane.chartRevision,
                                                lineGraph.xToPixel(voiceNotes.startOf(note),
                                                                   viewport.width))
                    x: at - width / 2
                    width: 18
                    height: viewport.height
                    visible: at >= viewport.plot.x - 0.5
                             && at <= viewport.plot.x + viewport.plot.width + 0.5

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
                        x: mark.x + parent.width + 4 + width > viewport.width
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
                height: viewport.height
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
                x: pointerArea.mouseX + 8 + width > viewport.width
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

            // What can be done with the span, at the chart's top right.
            Rectangle {
                id: spanTools
                objectName: "spanTools"
                visible: span.active
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 4
                width: spanButtons.width + 8
                height: spanButtons.height + 4
                color: "#e6222222"
                border.color: "#5bc0de"
                radius: 2

                component SpanButton: Controls.LabelButton {
                    fontSize: 11
                    padding: 6
                    height: 22
                }

                Row {
                    id: spanButtons
                    anchors.centerIn: parent
                    spacing: 2

                    SpanButton {
                        objectName: "zoomToSpanButton"
                        text: qsTr("Zoom to span")
                        Accessible.name: text
                        tooltip: text
                        onClicked: pane.zoomToSpan()
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 6
                        text: qsTr("Copy span as")
                        color: "#888"
                        font.pixelSize: 10
                    }
                    SpanButton {
                        objectName: "copySpanTsvButton"
                        text: "TSV"
                        Accessible.name: qsTr("Copy span as TSV")
                        tooltip: Accessible.name
                        onClicked: exportTSV.formatSpan(pane.fieldEntry, true, span.first, span.last)
                    }
                    SpanButton {
                        objectName: "copySpanCsvButton"
                        text: "CSV"
                        Accessible.name: qsTr("Copy span as CSV")
                        tooltip: Accessible.name
                        onClicked: exportCSV.formatSpan(pane.fieldEntry, true, span.first, span.last)
                    }
                    SpanButton {
                        objectName: "saveSpanPdfButton"
                        text: "PDF"
                        Accessible.name: qsTr("Save span as PDF")
                        tooltip: Accessible.name
                        onClicked: pane.openSpanPdfDialog()
                    }
                    Controls.IconButton {
                        objectName: "clearSpanButton"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: awesome.icons.fa_times
                        font.pixelSize: 12
                        Accessible.name: qsTr("Clear span")
                        tooltip: Accessible.name + " (" + clearSpanShortcut.nativeText + ")"
                        onClicked: span.clear()
                    }
                }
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

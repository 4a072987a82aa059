import QtQuick 2.5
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
    property alias scrollArea: scrollArea
    // Whether the view that holds the pane is the one on top of the stack: a view covered by
    // another (Diagnostics, Clear Device, Saving Files) reads nothing.
    property bool onTop: true

    // True while the pane shows the recording the meter may still be writing.
    readonly property bool showsNewest: presenter.fieldDataEntry !== null
                                        && device.dataEntries.length > 0
                                        && presenter.fieldDataEntry === device.dataEntries[0]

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

    Component.onCompleted: setupSeries()
    onShowAdvancedDataChanged: setupSeries()
    onZoomChanged: scrollArea.returnToBounds()

    Korvane.ChartZoom {
        id: chartZoom
    }
    Korvane.ReadingReadout {
        id: readout
        fieldEntry: presenter.fieldDataEntry
        advanced: pane.showAdvancedData
        chart: lineGraph
        pointerX: pointerArea.mouseX
        chartWidth: scrollArea.contentWidth
        pointerInside: pointerArea.containsMouse
    }
    Korvane.FieldStatisticsSummary {
        id: statistics
        fieldEntry: presenter.fieldDataEntry
    }

    Graph.PercentAxis {
        id: percentAxis
        min: 0
        max: device.chartScale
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
        fieldEntry: presenter.fieldDataEntry
    }
    Korvane.EFieldGraph {
        id: eFieldSeries
        objectName: "eFieldSeries"
        label: "EField"
        strokeColor: "#035888"
        strokeWeight: 2
        fieldEntry: presenter.fieldDataEntry
    }
    Korvane.HFieldGraph {
        id: hFieldSeries
        objectName: "hFieldSeries"
        label: "HField"
        strokeColor: "#d43f3a"
        strokeWeight: 2
        fieldEntry: presenter.fieldDataEntry
    }
    Graph.Line {
        id: lineGraph
        objectName: "lineGraph"
        xAxis: dateAxis
        yAxis: percentAxis
        drawAxes: false
        drawGridLines: false
    }

    // Live reload: the newest recording is read again every second while it is shown.
    Timer {
        objectName: "liveReloadTimer"
        interval: 1000
        repeat: true
        running: pane.onTop && device.connected && pane.showsNewest
        onTriggered: presenter.dataEntry.load(device, true)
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
                onClicked: pane.showAdvancedData = !pane.showAdvancedData
            }
            Controls.IconButton {
                objectName: "zoomOutButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_search_minus
                enabled: pane.zoom >= pane.minZoom + pane.zoomStep
                onClicked: pane.zoomAbout(Math.max(pane.minZoom, pane.zoom - pane.zoomStep),
                                          scrollArea.width / 2)
            }
            Controls.IconButton {
                objectName: "zoomInButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_search_plus
                enabled: pane.zoom <= pane.maxZoom - pane.zoomStep
                onClicked: pane.zoomAbout(Math.min(pane.maxZoom, pane.zoom + pane.zoomStep),
                                          scrollArea.width / 2)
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
                text: device.isPublic ? qsTr("Percentage of Public exposure limit")
                                      : qsTr("Percentage of Occupational exposure limit")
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
                text: qsTr("Copy as")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.LabelButton {
                objectName: "copyTsvButton"
                text: "TSV"
                onClicked: exportTSV.format(presenter.fieldDataEntry, true)
            }
            Controls.LabelButton {
                objectName: "copyCsvButton"
                text: "CSV"
                onClicked: exportCSV.format(presenter.fieldDataEntry, true)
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
                objectName: "savePdfButton"
                text: "PDF"
                enabled: presenter.fieldDataEntry !== null && presenter.fieldDataEntry.loaded
                onClicked: {
                    fileDialog.title = qsTr("Save PDF Report")
                    fileDialog.nameFilters = [qsTr("PDF Files (*.pdf)")]
                    fileDialog.open()
                }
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
        visible: presenter.fieldDataEntry !== null && presenter.fieldDataEntry.firstLoad

        Controls.Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            active: parent.visible
            color: "white"
            font.pixelSize: 50
        }
        Text {
            objectName: "loadingPercent"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.visible ? qsTr("Loading %1 %").arg(presenter.fieldDataEntry.loadProgress) : ""
            color: "white"
            font.pixelSize: 14
        }
    }
}

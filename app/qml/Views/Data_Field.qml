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

    Component.onCompleted: setupSeries()
    onShowAdvancedDataChanged: setupSeries()
    onZoomChanged: scrollArea.returnToBounds()

    Graph.PercentAxis {
        id: percentAxis
        min: 0
        max: device.isPublic ? 10 : 2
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
        running: device.connected && pane.showsNewest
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
                onClicked: pane.zoom = Math.max(pane.minZoom, pane.zoom - pane.zoomStep)
            }
            Controls.IconButton {
                objectName: "zoomInButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_search_plus
                enabled: pane.zoom <= pane.maxZoom - pane.zoomStep
                onClicked: pane.zoom = Math.min(pane.maxZoom, pane.zoom + pane.zoomStep)
            }
            Item {
                width: 8
                height: 1
            }
            Controls.StatusEntry {
                objectName: "legendExposure"
                anchors.verticalCenter: parent.verticalCenter
                visible: !pane.showAdvancedData
                text: "Exposure"
                statusColor: "#f6861f"
            }
            Controls.StatusEntry {
                objectName: "legendEField"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.showAdvancedData
                text: "E-Field"
                statusColor: "#035888"
            }
            Controls.StatusEntry {
                objectName: "legendHField"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.showAdvancedData
                text: "H-Field"
                statusColor: "#d43f3a"
            }
            Text {
                objectName: "limitLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: device.isPublic ? "Percentage of Public exposure limit"
                                      : "Percentage of Occupational exposure limit"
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
                text: "Copy as"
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
        }
    }

    Flickable {
        id: scrollArea
        objectName: "chartArea"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 10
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
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.6
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import quillon.korvane 1.0 as Korvane
import quillon.korvane.packets 1.0 as KorvanePackets
import quillon.korvane.export 1.0 as KorvaneExport
import quillon.update 1.0 as Update
import quillon.graph 1.0 as Graph
import "qrc:/Controls" as Controls
import "qrc:/Views" as Views
import "qrc:/FontAwesome" as FontAwesome
import "qrc:/Vendor.js" as Vendor
import "qrc:/Controls/KeyPress.js" as KeyPress

// The main window: a frameless window with a header bar, the stack of views that follows the
// meter's session, and a footer bar. Every long-lived object of the program is declared here
// once; the views reach them by id.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    title: qsTr("Korvane")
    flags: Qt.Window | Qt.FramelessWindowHint
    // The size where the screen has room for it; the placement below fits it to the screen.
    width: 1140
    height: 667
    minimumWidth: placement.minimumSize.width
    minimumHeight: placement.minimumSize.height
    color: "#00000000"
    visible: true

    // The number as text, with c (default "0") put in front until it is length characters long.
    function padNumber(number, length, c) {
        var fill = (c === undefined) ? "0" : c
        var text = "" + number
        while (text.length < length)
            text = fill + text
        return text
    }

    // A voice note's save request accepted: the selected voice note as a WAV file.
    function saveAudioFile(url) {
        if (!presenter.audioDataEntry)
            return
        fileExport.url = url
        fileExport.write(presenter.audioDataEntry.wavData)
    }

    // A report's save request accepted while a field recording is shown: its PDF report.
    function saveReportFile(url) {
        if (!presenter.fieldDataEntry)
            return
        fileExport.url = url
        fileExport.write(reportMaker.pdf(presenter.fieldDataEntry, device))
    }

    // The document of each view of the flow.
    function viewDocument(view) {
        switch (view) {
        case Korvane.ScreenFlow.NotConnected:
            return "qrc:/Views/NotConnected.qml"
        case Korvane.ScreenFlow.LoadingIndex:
            return "qrc:/Views/LoadingIndex.qml"
        case Korvane.ScreenFlow.Index:
            return "qrc:/Views/Index.qml"
        case Korvane.ScreenFlow.NoHeaders:
            return "qrc:/Views/NoHeaders.qml"
        case Korvane.ScreenFlow.SavingFiles:
            return {item: "qrc:/Views/SavingFiles.qml", properties: {exporter: bulkFileExport}}
        case Korvane.ScreenFlow.Diagnostics:
            return "qrc:/Views/Diagnostics.qml"
        case Korvane.ScreenFlow.ClearDevice:
            return "qrc:/Views/ClearDevice.qml"
        case Korvane.ScreenFlow.Archive:
            return "qrc:/Views/Archive.qml"
        }
        return ""
    }

    // The text in the footer that names the release on offer.
    function updateLabel() {
        var latest = updateManager.latestVersion
        var label = ""
        if (latest)
            label = latest.name !== "" ? "v" + latest.name : latest.id
        return qsTr("%1 Available").arg(label !== "" ? label : qsTr("Update"))
    }

    // The footer's version: the installer when an update is on offer, else that none is.
    function openVersion() {
        if (updateManager.updateAvailable)
            Qt.openUrlExternally(Vendor.installerUrl)
        else
            notification.show(qsTr("Version %1 is up to date").arg(version),
                              awesome.icons.fa_cloud_download, 5000)
    }

    // Export: the meter's recordings go to the export, and the folder dialog opens.
    function startExport() {
        flow.beginExport()
        bulkDownloadFileDialog.open()
    }

    Shortcut {
        id: exportShortcut
        sequence: "Ctrl+E"
        enabled: device.connected && !bulkFileExport.running
        onActivated: mainWindow.startExport()
    }
    // Escape takes the way back of the view on top, where it has one.
    Shortcut {
        id: escapeShortcut
        sequence: "Escape"
        enabled: flow.escapeAvailable
        onActivated: flow.escape()
    }
    Shortcut {
        id: diagnosticsShortcut
        sequence: "F2"
        enabled: flow.diagnosticsAvailable
        onActivated: flow.openDiagnostics()
    }

    // Where the window lies and how large it is, remembered from the last run.
    Korvane.WindowPlacement {
        id: placement
        objectName: "windowPlacement"
        window: mainWindow
    }

    Component.onCompleted: {
        device.start()
        updateManager.checkForUpdate()
    }

    FontAwesome.FontAwesome {
        id: awesome
        resource: "qrc:///FontAwesome/Font.ttf"
    }

    Korvane.AudiostreamPlayer {
        id: player
        objectName: "player"
    }

    Update.HttpUpdateServer {
        id: versionFileServer
        objectName: "updateServer"
        serverAddress: Vendor.versionFileUrl
    }

    Update.UpdateManager {
        id: updateManager
        objectName: "updateManager"
        releaseTag: gitTag
        // An update is offered only when the vendor's release is newer than this version.
        currentVersion: version
        updateServer: versionFileServer
        onUpdateAvailableChanged: {
            console.info("Update check succeeded, latest update: "
                         + (latestVersion ? latestVersion.id : ""))
            if (updateAvailable)
                notification.show(qsTr("Software update available"), awesome.icons.fa_cloud_download, 5000)
        }
    }

    Korvane.Device {
        id: device
        objectName: "device"

        onHandshakeStarted: console.debug("Starting handshake")
        onHasAllHeadersChanged: console.debug("Headers list updated" + (isRefresh ? " (Refresh)" : ""))
        onHeadersFailed: console.debug("Headers list failed" + (isRefresh ? " (Refresh)" : ""))
    }

    // The Diagnostics view's status request. It lives as long as the window: the link may still
    // be transferring it (a stalling meter holds it for up to five seconds) when the view closes.
    KorvanePackets.DeviceStatus {
        id: diagnosticsStatus
        objectName: "deviceStatus"
    }

    KorvanePackets.Erase {
        id: eraseDevice
        onSent: {
            console.info("Erasing device")
            notification.show(qsTr("Erasing Device Memory..."), awesome.icons.fa_trash_o, 15000)
        }
    }

    KorvanePackets.Reset {
        id: resetDevice
        onSent: console.info("Restarting device")
    }

    // What the index says when the meter holds nothing, after an erase or not.
    Korvane.MeterContents {
        id: meterContents
        device: device
        erase: eraseDevice
        // The banner of the erase under way gives way to its outcome.
        onStateChanged: {
            if (erased)
                notification.show(emptyText, awesome.icons.fa_check, 5000)
        }
    }

    // How often the flow reads the meter's index again in place.
    property alias indexRefreshInterval: flow.indexRefreshInterval

    Korvane.Clipboard {
        id: clipboard
        objectName: "clipboard"
    }

    Korvane.DataEntryPresenter {
        id: presenter
        objectName: "presenter"
    }

    // The meter's recordings go into the archive once its index is complete; a folder export
    // goes first.
    Korvane.ArchiveKeeper {
        id: archiveKeeper
        objectName: "archiveKeeper"
        settings: archiveSettings
        device: device
        paused: bulkFileExport.running
    }

    // Which view is shown: the stack below carries out the flow's operations.
    Korvane.ScreenFlow {
        id: flow
        objectName: "screenFlow"
        device: device
        exporter: bulkFileExport
        presenter: presenter
        statusRequest: diagnosticsStatus
        resetRequest: resetDevice
        eraseRequest: eraseDevice
        keeper: archiveKeeper
        copyExporters: [exportTSV, exportCSV]
        onPushed: viewStack.push(mainWindow.viewDocument(view))
        onPoppedTo: viewStack.pop(depth === 1 ? null : viewStack.get(depth - 1))
        onExportRefused: notification.show(qsTr("Failed to save to folder"), awesome.icons.fa_warning, 3000)
        onMeterRestarting: notification.show(qsTr("Device restarting"), awesome.icons.fa_power_off, 5000)
        onCloseWindow: mainWindow.close()
    }

    // A voice note plays only while its recording is the one shown: choosing another recording
    // stops it, and so does any view that comes over the index or takes its place.
    property QtObject shownEntry: presenter.dataEntry
    onShownEntryChanged: player.stop()
    Connections {
        target: viewStack
        function onCurrentItemChanged() {
            player.stop()
        }
    }

    // The settings of the archive and of the reports (QSettings; the server's password in the
    // keychain or in memory), which the settings dialog changes.
    Korvane.ArchiveSettings {
        id: archiveSettings
        objectName: "archiveSettings"
        // The meters' names ask the archive through the connection these settings share.
        Component.onCompleted: meterNames.settings = archiveSettings
    }

    Korvane.ReportMaker {
        id: reportMaker
        objectName: "reportMaker"
        settings: archiveSettings
    }

    // The archive view's recordings, selection and choice: they stay while the view comes and
    // goes.
    Korvane.ArchiveBrowser {
        id: archiveBrowser
        objectName: "archiveBrowser"
        settings: archiveSettings
    }

    KorvaneExport.BinaryFile {
        id: fileExport
        onDataWritten: notification.show(qsTr("Saved to file"), awesome.icons.fa_floppy_o, 3000)
        onError: notification.show(qsTr("Failed to save file"), awesome.icons.fa_warning, 3000)
    }

    KorvaneExport.BulkFileExport {
        id: bulkFileExport
        objectName: "bulkFileExport"
        onDataSaved: {
            if (flow.folderExportFailed)
                notification.show(qsTr("Failed to save to folder"), awesome.icons.fa_warning, 3000)
            else
                notification.show(qsTr("Saved to folder"), awesome.icons.fa_floppy_o, 3000)
        }
        onError: notification.show(qsTr("Failed to save to folder"), awesome.icons.fa_warning, 3000)
        onCancelled: notification.show(qsTr("Export cancelled"), awesome.icons.fa_ban, 3000)
    }

    KorvaneExport.TSV {
        id: exportTSV
        onDataReady: {
            clipboard.setText(data.toString())
            notification.show(qsTr("Copied to clipboard"), awesome.icons.fa_clipboard, 3000)
        }
    }

    KorvaneExport.CSV {
        id: exportCSV
        onDataReady: {
            clipboard.setText(data.toString())
            notification.show(qsTr("Copied to clipboard"), awesome.icons.fa_clipboard, 3000)
        }
    }

    FileDialog {
        id: bulkDownloadFileDialog
        objectName: "bulkDownloadFileDialog"
        modality: Qt.ApplicationModal
        selectFolder: true
        selectExisting: false
        title: qsTr("Export All Recordings")
        // fileUrl is the folder the user chose; folder is only the one the dialog was showing.
        onAccepted: flow.exportToFolder(fileUrl)
    }

    // Header bar: drags the window, links to the vendor, and the meter's actions.
    Rectangle {
        id: rowHeader
        objectName: "rowHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 60
        color: "#333"
        radius: 4

        // Squares off the bottom corners: only the top ones are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }

        MouseArea {
            property point pressPosition

            Accessible.role: Accessible.TitleBar
            Accessible.name: mainWindow.title

            objectName: "headerArea"
            anchors.fill: parent
            onPressed: pressPosition = Qt.point(mouse.x, mouse.y)
            onPositionChanged: {
                if (placement.maximised)
                    return
                mainWindow.x += mouse.x - pressPosition.x
                mainWindow.y += mouse.y - pressPosition.y
            }
            // Maximises the window, or restores it.
            onDoubleClicked: placement.toggleMaximised()
        }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 15
                height: 15
                radius: 7.5
                color: "#f6861f"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("KORVANE")
                color: "white"
                font.pixelSize: 18
            }
            Controls.IconButton {
                objectName: "globeButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_globe
                Accessible.name: qsTr("Web site")
                tooltip: Accessible.name
                onClicked: Qt.openUrlExternally(Vendor.siteUrl)
            }
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Controls.LabelButton {
                objectName: "archiveButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: flow.archiveButtonShown
                text: qsTr("Archive")
                Accessible.name: qsTr("Open archive")
                onClicked: flow.openArchive()
            }
            Controls.LabelButton {
                objectName: "exportButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: device.connected
                enabled: !bulkFileExport.running
                text: qsTr("Export")
                Accessible.name: qsTr("Export all recordings")
                tooltip: Accessible.name + " (" + exportShortcut.nativeText + ")"
                onClicked: mainWindow.startExport()
            }
            Controls.LabelButton {
                objectName: "resetButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: device.connected
                enabled: !bulkFileExport.running
                text: qsTr("RST")
                Accessible.name: qsTr("Restart the meter")
                tooltip: Accessible.name
                onClicked: flow.restartMeter()
            }
            Controls.LabelButton {
                objectName: "clearButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: device.connected
                enabled: !bulkFileExport.running
                text: qsTr("CLR")
                Accessible.name: qsTr("Erase the meter")
                tooltip: Accessible.name
                onClicked: flow.openClearDevice()
            }
            Controls.IconButton {
                objectName: "settingsButton"
                anchors.verticalCenter: parent.verticalCenter
                icon: awesome.icons.fa_cog
                font.pixelSize: 18
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Settings")
                Accessible.onPressAction: settingsDialog.open()
                onClicked: settingsDialog.open()
            }
            Item {
                width: 10
                height: 1
            }
            Controls.WindowChromeButton {
                objectName: "minimiseButton"
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                hoverColor: "#e6e6e6"
                Accessible.name: qsTr("Minimise")
                tooltip: Accessible.name
                onClicked: mainWindow.showMinimized()
            }
            Controls.WindowChromeButton {
                objectName: "closeButton"
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: qsTr("Close")
                tooltip: Accessible.name
                onClicked: flow.closeProgram()
            }
        }
    }

    // Content area: the view stack and the notification banner.
    Rectangle {
        id: contentArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: rowHeader.bottom
        anchors.bottom: rowFooter.top
        color: "#111"
        clip: true

        Controls.ArchiveLine {
            id: archiveLine
            objectName: "archiveLine"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            keeper: archiveKeeper
        }

        // A survey report being written, under the archiving line.
        Controls.ArchiveLine {
            id: surveyLine
            objectName: "surveyLine"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: archiveLine.bottom
            keeper: archiveBrowser.survey
            runningText: archiveBrowser.survey.text
            runningGlyph: awesome.icons.fa_file_pdf_o
            runningName: qsTr("Writing the survey report")
            names: "survey"
        }
        Connections {
            target: archiveBrowser.survey
            function onWritten() {
                notification.show(qsTr("Saved to file"), awesome.icons.fa_floppy_o, 3000)
            }
            function onFailed() {
                notification.show(qsTr("No survey report written"), awesome.icons.fa_warning, 3000)
            }
            function onCancelled() {
                notification.show(qsTr("Survey report cancelled"), awesome.icons.fa_ban, 3000)
            }
        }

        StackView {
            id: viewStack
            objectName: "viewStack"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: surveyLine.bottom
            anchors.bottom: parent.bottom
            initialItem: "qrc:/Views/NotConnected.qml"
        }

        // Shadows below the header and above the footer.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 10
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#40000000" }
                GradientStop { position: 1.0; color: "#00000000" }
            }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 10
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#00000000" }
                GradientStop { position: 1.0; color: "#40000000" }
            }
        }

        Controls.NotificationDropdown {
            id: notification
            objectName: "notification"
            anchors.horizontalCenter: parent.horizontalCenter
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    // Footer bar: the program's version and update notice, the meter's identity and state.
    Rectangle {
        id: rowFooter
        objectName: "rowFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 50
        color: "#333"
        radius: 4

        // Squares off the top corners: only the bottom ones are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: parent.radius
            color: parent.color
        }

        MouseArea {
            objectName: "versionArea"
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: versionRow.width + 40
            cursorShape: Qt.PointingHandCursor
            activeFocusOnTab: true
            Keys.onPressed: {
                if (KeyPress.isPress(event)) {
                    event.accepted = true
                    mainWindow.openVersion()
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: updateManager.updateAvailable
                             ? qsTr("Version %1, %2").arg(version).arg(mainWindow.updateLabel())
                             : qsTr("Version %1").arg(version)
            Accessible.onPressAction: mainWindow.openVersion()
            onClicked: mainWindow.openVersion()

            Controls.FocusRing {
                gap: -6
            }

            Row {
                id: versionRow
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Controls.StatusEntry {
                    objectName: "versionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "v" + version
                    statusColor: "#035888"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: updateManager.updateAvailable
                    text: awesome.icons.fa_warning
                    color: "#f6861f"
                    font.family: awesome.family
                    font.pixelSize: 14
                }
                Text {
                    objectName: "updateLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: updateManager.updateAvailable
                    text: mainWindow.updateLabel()
                    color: "#aaa"
                    font.pixelSize: 10
                }
            }
        }

        MouseArea {
            objectName: "deviceStatusArea"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: deviceRow.width + 40
            enabled: flow.diagnosticsAvailable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            activeFocusOnTab: true
            Keys.onPressed: {
                if (KeyPress.isPress(event)) {
                    event.accepted = true
                    flow.openDiagnostics()
                }
            }
            Accessible.role: Accessible.Button
            Accessible.name: device.connected
                             ? qsTr("Connected, meter %1, firmware %2, diagnostics")
                               .arg(device.deviceID.barcodeText).arg(device.codeVersion.humanize)
                             : qsTr("Not Connected")
            Accessible.description: qsTr("Diagnostics") + " (" + diagnosticsShortcut.nativeText + ")"
            Accessible.onPressAction: flow.openDiagnostics()
            onClicked: flow.openDiagnostics()

            Controls.FocusRing {
                gap: -6
            }

            Row {
                id: deviceRow
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Text {
                    objectName: "barcodeLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: device.connected
                    text: device.deviceID.barcodeText
                    color: "#888"
                    font.pixelSize: 10
                }
                Controls.StatusEntry {
                    objectName: "firmwareLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: device.connected
                    text: "v" + device.codeVersion.humanize
                    statusColor: "#035888"
                }
                Controls.StatusEntry {
                    objectName: "connectionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: device.connected ? qsTr("Connected") : qsTr("Not Connected")
                    statusColor: device.connected ? "#9ed034" : "#bb171e"
                }
            }
        }
    }

    // The edges and corners resize the window: the system's own resize where it offers one,
    // else the window follows the pointer.
    Repeater {
        model: [
            {name: "left", edges: Qt.LeftEdge},
            {name: "right", edges: Qt.RightEdge},
            {name: "top", edges: Qt.TopEdge},
            {name: "bottom", edges: Qt.BottomEdge},
            {name: "topLeft", edges: Qt.TopEdge | Qt.LeftEdge},
            {name: "topRight", edges: Qt.TopEdge | Qt.RightEdge},
            {name: "bottomLeft", edges: Qt.BottomEdge | Qt.LeftEdge},
            {name: "bottomRight", edges: Qt.BottomEdge | Qt.RightEdge}
        ]
        delegate: MouseArea {
            id: grip
            readonly property int edges: modelData.edges
            readonly property bool atLeft: edges & Qt.LeftEdge
            readonly property bool atRight: edges & Qt.RightEdge
            readonly property bool atTop: edges & Qt.TopEdge
            readonly property bool atBottom: edges & Qt.BottomEdge
            readonly property int thickness: 6
            readonly property int corner: 14
            property point pressedAt
            property bool manual: false

            objectName: "resize_" + modelData.name
            visible: !placement.maximised
            Accessible.role: Accessible.Grip
            Accessible.name: qsTr("Resize the window")
            // Across: a corner's square, else the edge's strip between the corners.
            readonly property int across: atTop || atBottom ? corner : thickness
            readonly property int along: atLeft || atRight ? corner : thickness
            x: atLeft ? 0 : atRight ? mainWindow.width - across : corner
            y: atTop ? 0 : atBottom ? mainWindow.height - along : corner
            width: atLeft || atRight ? across : mainWindow.width - 2 * corner
            height: atTop || atBottom ? along : mainWindow.height - 2 * corner
            hoverEnabled: true
            cursorShape: (atLeft && atTop) || (atRight && atBottom) ? Qt.SizeFDiagCursor
                       : (atRight && atTop) || (atLeft && atBottom) ? Qt.SizeBDiagCursor
                       : atLeft || atRight ? Qt.SizeHorCursor : Qt.SizeVerCursor
            onPressed: {
                manual = !placement.startSystemResize(edges)
                if (manual) {
                    var at = grip.mapToGlobal(mouse.x, mouse.y)
                    pressedAt = Qt.point(at.x, at.y)
                    placement.beginResize()
                }
            }
            onPositionChanged: {
                if (!manual || !(mouse.buttons & Qt.LeftButton))
                    return
                var at = grip.mapToGlobal(mouse.x, mouse.y)
                placement.resizeTo(edges, Qt.point(at.x - pressedAt.x, at.y - pressedAt.y))
            }
            onReleased: manual = false
        }
    }

    // Over everything, the header and footer too, while it is open.
    Views.SettingsDialog {
        id: settingsDialog
        anchors.fill: parent
        settings: archiveSettings
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.6
import quillon.korvane 1.0 as Korvane
import "qrc:/Controls" as Controls

// The data view's pane for a voice note: play and stop it, or save it as a WAV file.
Item {
    id: pane

    // The voice note shown: the meter's selection unless the view holding the pane says
    // otherwise (the archive's recordings).
    property Korvane.AudioDataEntry audioEntry: presenter.audioDataEntry
    // What the WAV button's save request writes: a function of the chosen file's URL; null is the
    // window's own (the meter's voice note).
    property var saveWav: null

    Korvane.SaveRequest {
        id: wavSave
        objectName: "wavSave"
        kind: Korvane.SaveRequest.VoiceNote
        onAccepted: {
            if (pane.saveWav)
                pane.saveWav(file)
            else
                mainWindow.saveAudioFile(file)
        }
    }

    // Whether the view that holds the pane is the one on top of the stack.
    property bool onTop: true
    // Whether Space plays: the view that holds the pane may give Space to its own list.
    property bool playsOnSpace: true
    // The recordings among which the note's field recording is looked for; [] tells of none.
    property var fieldRecordings: device.dataEntries

    // Shows the field recording the note was spoken in, about the note's moment.
    function openFieldRecording() {
        if (details.fieldEntry === null)
            return
        details.fieldEntry.load(device, false)
        presenter.showAt(details.fieldEntry, details.noteTime)
    }

    Korvane.VoiceNoteDetails {
        id: details
        objectName: "voiceNoteDetails"
        note: pane.audioEntry
        entries: pane.fieldRecordings
        session: pane.fieldRecordings.length > 0 ? device : null
    }

    readonly property bool entryLoaded: pane.audioEntry !== null && pane.audioEntry.loaded

    // Space plays the voice note, or stops it while it plays.
    function playOrStop() {
        if (player.isPlaying)
            player.pause()
        else
            player.play(pane.audioEntry.rawData)
    }

    Shortcut {
        id: playShortcut
        sequence: "Space"
        enabled: pane.visible && pane.onTop && pane.playsOnSpace && pane.entryLoaded
                 && player.isAvailable
        onActivated: pane.playOrStop()
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40

        Controls.StatusEntry {
            objectName: "playingStatus"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: player.isPlaying
            text: qsTr("Playing")
            statusColor: "#f6861f"
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            visible: pane.entryLoaded

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Save as")
                color: "#888"
                font.pixelSize: 10
            }
            Controls.LabelButton {
                objectName: "saveWavButton"
                text: "WAV"
                Accessible.name: qsTr("Save as WAV")
                onClicked: wavSave.open(pane.audioEntry)
            }
        }
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom

        // No sound output: offer to look for one again.
        Column {
            objectName: "noAudioPanel"
            anchors.centerIn: parent
            spacing: 10
            visible: !player.isAvailable && pane.entryLoaded

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: awesome.icons.fa_times_circle_o
                color: "white"
                font.family: awesome.family
                font.pixelSize: 50
            }
            Text {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("No Audio Device")
                color: "white"
                font.pixelSize: 30
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Please make sure you have a set of speakers connected")
                color: "white"
                font.pixelSize: 14
            }
            Controls.LabelButton {
                objectName: "retryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Retry")
                onClicked: player.initialize()
            }
        }

        Column {
            objectName: "loadingAudioPanel"
            anchors.centerIn: parent
            spacing: 10
            visible: !pane.entryLoaded

            Controls.Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                active: parent.visible
                color: "white"
                font.pixelSize: 50
            }
            Text {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Loading Audio")
                color: "white"
                font.pixelSize: 30
            }
            Text {
                objectName: "loadingPercent"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: pane.audioEntry !== null && pane.audioEntry.loading
                text: visible ? pane.audioEntry.loadProgress + " %" : ""
                color: "white"
                font.pixelSize: 14
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("This may take some time, please be patient.")
                color: "white"
                font.pixelSize: 14
            }
        }

        // About the note: its start, its length and the field recording it was spoken in.
        Column {
            objectName: "noteDetails"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 4
            visible: pane.audioEntry !== null

            Text {
                objectName: "noteStart"
                anchors.horizontalCenter: parent.horizontalCenter
                text: details.startText
                color: "#aaa"
                font.pixelSize: 14
            }
            Text {
                objectName: "noteLength"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                text: details.lengthText
                color: "#aaa"
                font.pixelSize: 14
            }
            Controls.LabelButton {
                objectName: "noteFieldButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: details.fieldEntry !== null
                text: details.fieldText
                tooltip: qsTr("Open the field recording at this moment")
                onClicked: pane.openFieldRecording()
            }
            Text {
                objectName: "noteFieldText"
                anchors.horizontalCenter: parent.horizontalCenter
                height: 40
                verticalAlignment: Text.AlignVCenter
                visible: details.fieldEntry === null && text !== "" && pane.fieldRecordings.length > 0
                text: details.fieldText
                color: "#aaa"
                font.pixelSize: 14
            }
        }

        Column {
            objectName: "playPanel"
            anchors.centerIn: parent
            spacing: 10
            visible: player.isAvailable && pane.entryLoaded && !player.isPlaying

            Controls.IconButton {
                objectName: "playButton"
                anchors.horizontalCenter: parent.horizontalCenter
                icon: awesome.icons.fa_play
                Accessible.name: qsTr("Play")
                tooltip: Accessible.name + " (" + playShortcut.nativeText + ")"
                font.pixelSize: 50
                onClicked: player.play(pane.audioEntry.rawData)
            }
            Text {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Play Audio")
                color: "white"
                font.pixelSize: 30
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Click the play button to start listening")
                color: "white"
                font.pixelSize: 14
            }
        }

        Column {
            objectName: "stopPanel"
            anchors.centerIn: parent
            spacing: 10
            visible: player.isAvailable && pane.entryLoaded && player.isPlaying

            Controls.IconButton {
                objectName: "stopButton"
                anchors.horizontalCenter: parent.horizontalCenter
                icon: awesome.icons.fa_stop
                Accessible.name: qsTr("Stop")
                tooltip: Accessible.name + " (" + playShortcut.nativeText + ")"
                font.pixelSize: 50
                onClicked: player.pause()
            }
            Text {
                objectName: "title"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Playing Audio")
                color: "white"
                font.pixelSize: 30
            }
            // How much of the note has been played.
            Rectangle {
                objectName: "playProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 300
                height: 6
                radius: 3
                color: "#333"
                Accessible.role: Accessible.ProgressBar
                Accessible.name: qsTr("Played")
                readonly property real value: player.progress

                Rectangle {
                    width: parent.width * parent.value
                    height: parent.height
                    radius: parent.radius
                    color: "#f6861f"
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Click the stop button to stop listening")
                color: "white"
                font.pixelSize: 14
            }
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Dialogs 1.2
import quillon.korvane 1.0 as Korvane
import "qrc:/Controls" as Controls

// The settings, over the whole window: whether recordings are archived automatically, where the
// archive lives (the default file, another file, or a PostgreSQL server), and the organisation
// and logo of the PDF reports. Save hands the choices to the settings (ArchiveSettings.apply),
// which take a new archive location only once it opens and save nothing until then: the dialog
// stays, says why it could not, and asks for a password when the server wants one.
Item {
    id: dialog
    objectName: "settingsDialog"
    visible: false

    // The settings object of the window (ArchiveSettings).
    property QtObject settings
    // Why Save cannot go on, where the dialog itself sees it.
    property string problem: ""
    // The location Save is waiting for.
    property bool applying: false
    // The logo Save keeps; empty: none.
    property string logoFile: ""

    function open() {
        automaticBox.checked = settings.automatic
        defaultFileChoice.checked = settings.locationKind === Korvane.ArchiveSettings.DefaultFile
        otherFileChoice.checked = settings.locationKind === Korvane.ArchiveSettings.OtherFile
        serverChoice.checked = settings.locationKind === Korvane.ArchiveSettings.Server
        filePathField.text = otherFileChoice.checked ? settings.filePath : ""
        serverHostField.text = settings.serverHost
        serverPortField.text = settings.serverPort > 0 ? "" + settings.serverPort : ""
        serverDatabaseField.text = settings.serverDatabase
        serverUserField.text = settings.serverUser
        passwordField.text = ""
        organisationField.text = settings.organisation
        logoFile = settings.logo
        problem = ""
        applying = false
        settings.clearError()
        visible = true
    }

    function close() {
        passwordField.text = ""
        applying = false
        visible = false
    }

    // The logo file dialog's choice: taken when it is an image Qt can read.
    function chooseLogo(url) {
        var path = settings.fileLocation(url.toString())
        problem = settings.imageProblem(path)
        if (problem === "")
            logoFile = path
    }

    function save() {
        problem = ""
        var kind = defaultFileChoice.checked ? Korvane.ArchiveSettings.DefaultFile
                 : otherFileChoice.checked ? Korvane.ArchiveSettings.OtherFile
                 : Korvane.ArchiveSettings.Server
        var outcome = settings.apply(automaticBox.checked, kind, filePathField.text,
                                     serverHostField.text, serverPortField.text,
                                     serverDatabaseField.text, serverUserField.text,
                                     passwordField.text, organisationField.text, logoFile)
        if (outcome === Korvane.ArchiveSettings.Applied)
            close()
        else if (outcome === Korvane.ArchiveSettings.Trying)
            applying = true
    }

    Connections {
        target: dialog.settings
        function onApplied() {
            if (dialog.applying)
                dialog.close()
        }
        function onChangeFailed() {
            dialog.applying = false
            if (dialog.settings.passwordRequested) {
                passwordField.text = ""
                passwordField.forceActiveFocus()
            }
        }
    }

    // The window behind takes no clicks while the dialog is open.
    Rectangle {
        anchors.fill: parent
        color: "#b0000000"
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
    }

    Component {
        id: whiteCheck
        CheckBoxStyle {
            label: Text {
                text: control.text
                color: "white"
                font.pixelSize: 13
            }
        }
    }

    Component {
        id: whiteRadio
        RadioButtonStyle {
            label: Text {
                text: control.text
                color: "white"
                font.pixelSize: 13
            }
        }
    }

    ExclusiveGroup {
        id: locationGroup
    }

    Rectangle {
        id: panel
        objectName: "settingsPanel"
        anchors.centerIn: parent
        width: 620
        height: content.implicitHeight + 40
        color: "#222"
        border.color: "#444"
        radius: 6

        Column {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 8

            Text {
                text: qsTr("Settings")
                color: "white"
                font.pixelSize: 20
            }

            Text {
                text: qsTr("Archive")
                color: "#f6861f"
                font.pixelSize: 14
            }
            CheckBox {
                id: automaticBox
                objectName: "automaticBox"
                text: qsTr("Archive recordings automatically")
                style: whiteCheck
                Accessible.name: text
            }
            Text {
                text: qsTr("Where the archive is kept:")
                color: "#aaa"
                font.pixelSize: 12
            }
            RadioButton {
                id: defaultFileChoice
                objectName: "defaultFileChoice"
                exclusiveGroup: locationGroup
                text: qsTr("The default file (%1)").arg(dialog.settings ? dialog.settings.defaultFile : "")
                style: whiteRadio
                Accessible.name: text
            }
            RadioButton {
                id: otherFileChoice
                objectName: "otherFileChoice"
                exclusiveGroup: locationGroup
                text: qsTr("Another file")
                style: whiteRadio
                Accessible.name: text
            }
            Row {
                x: 24
                spacing: 8
                enabled: otherFileChoice.checked
                TextField {
                    id: filePathField
                    objectName: "filePathField"
                    width: 440
                    placeholderText: qsTr("The archive's file (.sqlite)")
                    Accessible.name: qsTr("Archive file")
                }
                Button {
                    objectName: "chooseFileButton"
                    text: qsTr("Choose…")
                    Accessible.name: qsTr("Choose the archive file")
                    onClicked: archiveFileDialog.open()
                }
            }
            RadioButton {
                id: serverChoice
                objectName: "serverChoice"
                exclusiveGroup: locationGroup
                text: qsTr("A PostgreSQL server")
                style: whiteRadio
                Accessible.name: text
            }
            Grid {
                x: 24
                columns: 4
                columnSpacing: 8
                rowSpacing: 6
                enabled: serverChoice.checked
                verticalItemAlignment: Grid.AlignVCenter

                Text { text: qsTr("Host"); color: "#ccc"; font.pixelSize: 12; width: 60 }
                TextField {
                    id: serverHostField
                    objectName: "serverHostField"
                    width: 200
                    placeholderText: qsTr("host or socket folder")
                    Accessible.name: qsTr("Server host")
                }
                Text { text: qsTr("Port"); color: "#ccc"; font.pixelSize: 12; width: 60 }
                TextField {
                    id: serverPortField
                    objectName: "serverPortField"
                    width: 200
                    placeholderText: "5432"
                    validator: IntValidator { bottom: 1; top: 65535 }
                    Accessible.name: qsTr("Server port")
                }
                Text { text: qsTr("Database"); color: "#ccc"; font.pixelSize: 12; width: 60 }
                TextField {
                    id: serverDatabaseField
                    objectName: "serverDatabaseField"
                    width: 200
                    Accessible.name: qsTr("Database")
                }
                Text { text: qsTr("User"); color: "#ccc"; font.pixelSize: 12; width: 60 }
                TextField {
                    id: serverUserField
                    objectName: "serverUserField"
                    width: 200
                    Accessible.name: qsTr("User")
                }
                Text {
                    visible: passwordField.visible
                    text: qsTr("Password")
                    color: "#ccc"
                    font.pixelSize: 12
                    width: 60
                }
                TextField {
                    id: passwordField
                    objectName: "passwordField"
                    visible: dialog.settings && dialog.settings.passwordRequested && serverChoice.checked
                    width: 200
                    echoMode: TextInput.Password
                    Accessible.name: qsTr("Server password")
                    onAccepted: dialog.save()
                }
            }
            Text {
                objectName: "passwordNote"
                x: 24
                visible: serverChoice.checked && dialog.settings && dialog.settings.locationKind === Korvane.ArchiveSettings.Server
                         && dialog.settings.passwordInMemory
                text: qsTr("No keychain on this system: the password is kept only until Korvane ends.")
                color: "#aaa"
                font.pixelSize: 12
            }
            Text {
                objectName: "settingsError"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: dialog.problem !== "" ? dialog.problem
                                            : (dialog.settings ? dialog.settings.error : "")
                color: "#f6861f"
                font.pixelSize: 13
            }

            Item { width: 1; height: 4 }
            Text {
                text: qsTr("Reports")
                color: "#f6861f"
                font.pixelSize: 14
            }
            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 90
                    text: qsTr("Organisation")
                    color: "#ccc"
                    font.pixelSize: 12
                }
                TextField {
                    id: organisationField
                    objectName: "organisationField"
                    width: 470
                    placeholderText: qsTr("named in the header of each PDF report")
                    Accessible.name: qsTr("Organisation")
                }
            }
            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 90
                    text: qsTr("Logo")
                    color: "#ccc"
                    font.pixelSize: 12
                }
                Text {
                    id: logoPath
                    objectName: "logoPath"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 300
                    elide: Text.ElideMiddle
                    text: dialog.logoFile !== "" ? dialog.logoFile : qsTr("No logo")
                    color: dialog.logoFile !== "" ? "white" : "#888"
                    font.pixelSize: 12
                    Accessible.name: text
                    Accessible.role: Accessible.StaticText
                }
                Button {
                    objectName: "chooseLogoButton"
                    text: qsTr("Choose…")
                    Accessible.name: qsTr("Choose the logo")
                    onClicked: logoDialog.open()
                }
                Button {
                    objectName: "removeLogoButton"
                    text: qsTr("Remove")
                    enabled: dialog.logoFile !== ""
                    Accessible.name: qsTr("Remove the logo")
                    onClicked: dialog.logoFile = ""
                }
            }

            Item { width: 1; height: 6 }
            Row {
                anchors.right: parent.right
                spacing: 10
                Text {
                    objectName: "connectingLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: dialog.settings && dialog.settings.busy
                    text: qsTr("Opening the archive…")
                    color: "#aaa"
                    font.pixelSize: 12
                }
                Controls.LabelButton {
                    objectName: "cancelSettingsButton"
                    text: qsTr("Cancel")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: dialog.close()
                    onClicked: dialog.close()
                }
                Controls.LabelButton {
                    objectName: "saveSettingsButton"
                    enabled: dialog.settings && !dialog.settings.busy
                    text: qsTr("Save")
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: dialog.save()
                    onClicked: dialog.save()
                }
            }
        }
    }

    FileDialog {
        id: archiveFileDialog
        objectName: "archiveFileDialog"
        modality: Qt.ApplicationModal
        selectExisting: false
        title: qsTr("Archive File")
        nameFilters: [qsTr("Archives (*.sqlite)"), qsTr("All Files (*)")]
        onAccepted: filePathField.text = dialog.settings.fileLocation(fileUrl.toString())
    }

    FileDialog {
        id: logoDialog
        objectName: "logoDialog"
        modality: Qt.ApplicationModal
        selectExisting: true
        title: qsTr("Logo for Reports")
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.bmp)"), qsTr("All Files (*)")]
        onAccepted: dialog.chooseLogo(fileUrl)
    }
}

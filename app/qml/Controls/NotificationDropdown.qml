// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// A banner that waits just above its parent's top edge, slides down, stays for a while and
// slides back up. show() starts it; a call while it is out changes its text and glyph only.
Rectangle {
    id: dropdown

    property string text: ""
    property string icon: ""
    property alias iconFont: glyph.font
    property alias font: label.font
    property color textColor: "#000"
    property int showDuration: 2000
    // 0 while hidden above the edge, 1 when fully down; only the animation moves it.
    property real reveal: 0
    readonly property bool showing: sequence.running

    function show(text, icon, showDuration) {
        if (typeof icon === "number") {
            showDuration = icon
            icon = ""
        }
        if (text)
            dropdown.text = text
        if (icon)
            dropdown.icon = icon
        if (typeof showDuration === "number")
            dropdown.showDuration = showDuration
        if (!sequence.running)
            sequence.start()
    }

    width: content.width + 48
    height: content.height + 24
    y: -height * (1 - reveal)
    visible: reveal > 0
    color: "#f6861f"
    radius: 4

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8

        Text {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            visible: dropdown.icon !== ""
            text: dropdown.icon
            color: dropdown.textColor
            font.family: awesome.family
            font.pixelSize: 14
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: dropdown.text
            color: dropdown.textColor
            font.pixelSize: 12
        }
    }

    SequentialAnimation {
        id: sequence

        NumberAnimation {
            target: dropdown
            property: "reveal"
            to: 1
            duration: 200
            easing.type: Easing.InOutQuad
        }
        PauseAnimation {
            duration: dropdown.showDuration
        }
        NumberAnimation {
            target: dropdown
            property: "reveal"
            to: 0
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }
}

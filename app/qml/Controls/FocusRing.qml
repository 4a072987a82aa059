// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// The orange ring around an item that has the keyboard's focus.
Rectangle {
    property Item target: parent
    property real gap: 0

    x: target === parent ? -gap : target.x - gap
    y: target === parent ? -gap : target.y - gap
    width: target.width + 2 * gap
    height: target.height + 2 * gap
    radius: 4
    color: "transparent"
    border.color: "#f6861f"
    border.width: 2
    visible: target.activeFocus
}

// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick 2.5

// A list whose rows are grouped under headers made from each row's date (its dateString).
// With the keyboard's focus (Tab), Up and Down walk it a row at a time, Home and End to its
// ends, Page Down to the last row in sight (from there a page on), Page Up to the first row in
// sight (from there a page back); each step selects the row it reaches, as a click does.
ListView {
    id: list

    clip: true
    // Nothing is current until a row is clicked.
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds
    highlightFollowsCurrentItem: false
    activeFocusOnTab: true

    Accessible.role: Accessible.List

    // The first or last row in sight (a section header may hide a row's edge), or -1.
    function rowInSight(last) {
        for (var i = 0; i <= height; i += 5) {
            var row = indexAt(width / 2, contentY + (last ? height - 1 - i : i))
            if (row >= 0)
                return row
        }
        return -1
    }

    // Makes row the current one and selects it.
    function walkTo(row) {
        if (count === 0)
            return
        var target = Math.max(0, Math.min(count - 1, row))
        if (target === currentIndex && currentItem)
            return
        currentIndex = target
        positionViewAtIndex(target, ListView.Contain)
        if (currentItem)
            currentItem.select()
    }

    Keys.onPressed: {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        var from = currentIndex
        var first = rowInSight(false)
        var last = rowInSight(true)
        var page = Math.max(1, last - first)
        switch (event.key) {
        case Qt.Key_Up:
            walkTo(from < 0 ? 0 : from - 1)
            break
        case Qt.Key_Down:
            walkTo(from + 1)
            break
        case Qt.Key_PageUp:
            walkTo(from > first ? first : from - page)
            break
        case Qt.Key_PageDown:
            walkTo(from < last ? last : from + page)
            break
        case Qt.Key_Home:
            walkTo(0)
            break
        case Qt.Key_End:
            walkTo(count - 1)
            break
        default:
            return
        }
        event.accepted = true
    }

    // The rows are objects (a list of recordings): the header text is their dateString.
    section.property: "modelData.dateString"
    section.criteria: ViewSection.FullString
    section.delegate: Text {
        objectName: "sectionHeader"
        width: list.width
        height: 30
        // The day in the date format of the program's language; the rows stay grouped by the
        // entries' fixed dateString ("dd-MM-yyyy"). No day (no time stamp) stays empty.
        text: {
            var day = Date.fromLocaleString(Qt.locale("C"), section, "dd-MM-yyyy")
            //: The day heading the index's rows, as a Qt date format
            return isNaN(day.getTime()) ? section : Qt.formatDate(day, qsTr("dd-MM-yyyy"))
        }
        color: "white"
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
}

import QtQuick 2.5

// A list whose rows are grouped under headers made from each row's date (its dateString).
ListView {
    id: list

    clip: true
    // Nothing is current until a row is clicked.
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds
    highlightFollowsCurrentItem: false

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

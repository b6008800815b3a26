import QtQuick

// A row of the artist column: a round picture, the name and
// "3 track(s) • 1 album(s)".
LibraryGroupRow {
    objectName: "artistRowView"
    artworkType: ({ artist: name })
    round: true
    largeSize: 40
    changeText: qsTr("Change Photo...")
    removeText: qsTr("Remove Photo")
    renameText: qsTr("Rename Artist...")
    deleteText: qsTr("Delete Artist")
}

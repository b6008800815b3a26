import QtQuick

// A row of the album column: a square picture, the album's name and its track count.
LibraryGroupRow {
    id: albumRow
    objectName: "albumRowView"
    required property string artistName
    artworkType: ({ artist: albumRow.artistName, album: name })
    round: false
    largeSize: 50
    changeText: qsTr("Change Album Art...")
    removeText: qsTr("Remove Album Art")
    renameText: qsTr("Rename Album...")
    deleteText: qsTr("Delete Album")
}

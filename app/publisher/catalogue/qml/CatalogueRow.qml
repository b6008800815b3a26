import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// One published track in the list: its artwork, title and artist.
RowLayout {
    id: row
    required property string trackId
    required property string title
    required property string artist
    required property string artworkUrl
    required property string thumbUrl
    spacing: 10

    Item {
        implicitWidth: 40
        implicitHeight: 40
        // The shadow: a translucent rounded square just below the artwork.
        Rectangle {
            x: 0
            y: 1
            width: 40
            height: 40
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.15)
        }
        CatalogueArtworkView {
            objectName: "rowArtwork_" + row.trackId
            width: 40
            height: 40
            trackId: row.trackId
            artworkUrl: row.artworkUrl
            thumbUrl: row.thumbUrl
            size: 40
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: Theme.bodyPixelSize
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: row.artist
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
            elide: Text.ElideRight
        }
    }
}

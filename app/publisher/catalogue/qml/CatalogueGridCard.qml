import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// One published track in the grid: its artwork, title and artist; a click
// selects it.
Rectangle {
    id: card
    required property string trackId
    required property string title
    required property string artist
    required property string artworkUrl
    required property string thumbUrl
    required property bool isSelected
    required property real edge
    signal clicked()

    implicitWidth: card.edge
    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: card.isSelected ? Qt.rgba(0, 0.48, 1, 0.12) : "transparent"
    border.color: card.isSelected ? Theme.systemBlue : "transparent"
    border.width: 2
    Accessible.role: Accessible.ListItem
    Accessible.name: card.title

    MouseArea {
        anchors.fill: parent
        onClicked: card.clicked()
    }
    ColumnLayout {
        id: column
        x: 8
        y: 8
        width: card.edge - 16
        spacing: 6
        Item {
            implicitWidth: column.width
            implicitHeight: column.width
            Rectangle {
                y: 2
                width: column.width
                height: column.width
                radius: 6
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            CatalogueArtworkView {
                objectName: "cardArtwork_" + card.trackId
                width: column.width
                height: column.width
                trackId: card.trackId
                artworkUrl: card.artworkUrl
                thumbUrl: card.thumbUrl
                size: column.width
            }
        }
        Label {
            Layout.fillWidth: true
            text: card.title
            font.pixelSize: Theme.bodyPixelSize
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: card.artist
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
            elide: Text.ElideRight
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// One published track in the grid: its artwork with the plays-and-duration
// badge and the publish dot, title, artist, genre, tempo and key; tinted and
// outlined while selected, 3 % larger under the pointer; a click selects it,
// a secondary click opens the track menu.
Item {
    id: card
    required property string trackId
    required property string title
    required property string artist
    required property string artworkUrl
    required property string thumbUrl
    required property string playText
    required property string durationText
    required property bool showsBadge
    required property bool isPublished
    required property string genre
    required property string bpm
    required property string musicalKey
    required property bool showsTempoKeyLine
    required property bool isSelected
    readonly property bool hovered: hover.hovered
    readonly property color accent: palette.highlight
    readonly property color tertiary: Qt.rgba(0.6, 0.6, 0.62, 0.6)
    signal clicked()
    signal edit()
    signal open()
    signal copyLink()
    signal unpublish()

    implicitWidth: 196
    implicitHeight: column.implicitHeight + 16
    scale: card.hovered ? 1.03 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
    }
    Accessible.role: Accessible.ListItem
    Accessible.name: card.title

    Rectangle {
        objectName: "cardFill"
        anchors.fill: parent
        radius: 12
        color: card.isSelected ? Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.1)
                               : "transparent"
        border.width: 2
        border.color: card.isSelected ? card.accent : "transparent"
    }
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: card.clicked()
    }
    // The secondary click only; the primary one goes on to the handler above.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: card.openMenu()
    }

    function openMenu() {
        const menu = menuComponent.createObject(card) as CatalogueTrackMenu
        menu.popup()
    }
    Component {
        id: menuComponent
        CatalogueTrackMenu {
            onChosen: action => {
                if (action === CatalogueTrackMenuTable.Edit) card.edit()
                else if (action === CatalogueTrackMenuTable.Open) card.open()
                else if (action === CatalogueTrackMenuTable.CopyLink) card.copyLink()
                else if (action === CatalogueTrackMenuTable.Unpublish) card.unpublish()
            }
        }
    }

    ColumnLayout {
        id: column
        x: 8
        y: 8
        width: 180
        spacing: 8
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 180
            implicitHeight: 180
            Rectangle {
                y: 2
                width: 180
                height: 180
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            CatalogueArtworkView {
                objectName: "cardArtwork_" + card.trackId
                width: 180
                height: 180
                trackId: card.trackId
                artworkUrl: card.artworkUrl
                thumbUrl: card.thumbUrl
                size: 180
            }
            Rectangle {
                objectName: "cardBadge"
                visible: card.showsBadge
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 6
                implicitWidth: badge.implicitWidth + 12
                implicitHeight: badge.implicitHeight + 6
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.6)
                RowLayout {
                    id: badge
                    anchors.centerIn: parent
                    spacing: 6
                    RowLayout {
                        visible: card.playText !== ""
                        spacing: 2
                        StudioIcon {
                            objectName: "cardPlaySymbol"
                            symbol: "play.fill"
                            color: "white"
                            size: 7
                            implicitWidth: 7
                            implicitHeight: 7
                        }
                        Label {
                            objectName: "cardPlays"
                            text: card.playText
                            color: "white"
                            font.pixelSize: 10
                            font.weight: Font.Medium
                        }
                    }
                    Label {
                        objectName: "cardDuration"
                        visible: card.durationText !== ""
                        text: card.durationText
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.Medium
                    }
                }
            }
            Rectangle {
                objectName: "cardStatusDot"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 6
                width: 10
                height: 10
                radius: 5
                color: card.isPublished ? Theme.systemGreen : Theme.systemGray
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: Theme.captionPixelSize
                font.weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "cardArtist"
                Layout.fillWidth: true
                text: card.artist
                font.pixelSize: Theme.caption2PixelSize
                color: Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "cardGenre"
                visible: card.genre !== ""
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: genreText.implicitWidth + 12
                implicitHeight: genreText.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(0.6, 0.6, 0.62, 0.15)
                Label {
                    id: genreText
                    anchors.centerIn: parent
                    text: card.genre
                    font.pixelSize: 9
                }
            }
            RowLayout {
                objectName: "cardTempoKey"
                visible: card.showsTempoKeyLine
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                SymbolLabel {
                    objectName: "cardTempo"
                    visible: card.bpm !== ""
                    symbol: "metronome"
                    text: card.bpm
                }
                SymbolLabel {
                    objectName: "cardKey"
                    visible: card.musicalKey !== ""
                    symbol: "music.note"
                    text: card.musicalKey
                }
            }
        }
    }

    // A symbol then its text, at 9 points in the tertiary colour.
    component SymbolLabel: RowLayout {
        id: symbolLabel
        required property string symbol
        required property string text
        spacing: 2
        StudioIcon {
            symbol: symbolLabel.symbol
            color: Qt.rgba(0.6, 0.6, 0.62, 0.6)
            size: 9
            implicitWidth: 9
            implicitHeight: 9
        }
        Label {
            text: symbolLabel.text
            font.pixelSize: 9
            color: Qt.rgba(0.6, 0.6, 0.62, 0.6)
        }
    }
}

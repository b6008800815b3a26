pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Publisher.Catalogue

// One published track in full beside the catalogue: its artwork, title and
// byline, the details it has, its figures and its four actions. It keeps no
// state: everything is drawn from its faces, and the actions go to the owner.
ScrollView {
    id: panel
    objectName: "catalogueDetail"
    required property catalogueDetailFaces faces
    signal edit()
    signal openPage()
    signal copyLink()
    signal unpublish()

    clip: true
    contentWidth: panel.availableWidth
    contentHeight: column.implicitHeight + 32
    background: Rectangle { color: panel.palette.window }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: panel.availableWidth - 32
        spacing: 16

        // The artwork at 200 points: the full image (no thumbnail address), a soft shadow under it.
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 200
            implicitHeight: 203
            Repeater {
                model: 3
                delegate: Rectangle {
                    required property int index
                    x: -index
                    y: 3 - index
                    width: 200 + 2 * index
                    height: 200 + 2 * index
                    radius: 12 + index
                    color: Qt.rgba(0, 0, 0, 0.2 / (index + 1.5))
                }
            }
            CatalogueArtworkView {
                objectName: "catalogueDetailArtwork"
                width: 200
                height: 200
                size: 200
                radius: 12
                trackId: panel.faces.trackId
                artworkUrl: panel.faces.artworkUrl
                thumbUrl: ""
                Accessible.role: Accessible.Graphic
                Accessible.name: panel.faces.artworkName
            }
        }

        ColumnLayout {
            objectName: "catalogueDetailIdentity"
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "catalogueDetailTitle"
                Layout.fillWidth: true
                text: panel.faces.title
                font.pixelSize: Theme.title3PixelSize
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "catalogueDetailByline"
                Layout.fillWidth: true
                visible: panel.faces.byline.length > 0
                text: panel.faces.byline
                font.pixelSize: Theme.bodyPixelSize
                color: panel.faces.bylineRole === "blue" ? Theme.systemBlue : Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Label {
                objectName: "catalogueDetailAlbum"
                Layout.fillWidth: true
                visible: panel.faces.album.length > 0
                text: panel.faces.album
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                opacity: 0.7
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
        }

        Divider { objectName: "catalogueDetailDivider1" }

        ColumnLayout {
            objectName: "catalogueDetailRows"
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: panel.faces.detailRows
                delegate: DetailRow {}
            }
        }

        Divider { objectName: "catalogueDetailDivider2" }

        ColumnLayout {
            objectName: "catalogueDetailStats"
            Layout.fillWidth: true
            spacing: 8
            SectionHeader { title: "Stats" }
            Repeater {
                model: panel.faces.statRows
                delegate: DetailRow {}
            }
            RowLayout {
                objectName: "catalogueDetailLossless"
                visible: panel.faces.hasLossless
                spacing: 4
                StudioIcon {
                    symbol: "waveform"
                    color: Theme.systemBlue
                    size: Theme.caption2PixelSize
                    implicitWidth: Theme.caption2PixelSize
                    implicitHeight: Theme.caption2PixelSize
                }
                Label {
                    text: "Lossless available"
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.systemBlue
                }
            }
        }

        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            ActionButton {
                objectName: "catalogueDetailEdit"
                text: "Edit Metadata"
                symbol: "pencil"
                help: "Edit this track's metadata on the server"
                onClicked: panel.edit()
            }
            ActionButton {
                objectName: "catalogueDetailOpen"
                text: panel.faces.viewOnText
                symbol: "safari"
                help: "Open this track's page in your browser"
                onClicked: panel.openPage()
            }
            ActionButton {
                objectName: "catalogueDetailCopyLink"
                text: "Copy Link"
                symbol: "link"
                help: "Copy the track's shareable link to clipboard"
                onClicked: panel.copyLink()
            }
            // Destructive: red.
            ActionButton {
                objectName: "catalogueDetailUnpublish"
                text: "Unpublish"
                symbol: "trash"
                help: panel.faces.unpublishHelp
                tint: Theme.systemRed
                onClicked: panel.unpublish()
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.secondaryText
        opacity: 0.3
    }

    // A label in a 70-point column, aligned to its end, then the value on at most two lines.
    component DetailRow: RowLayout {
        id: row
        required property var modelData
        objectName: "catalogueDetailRow_" + row.modelData.label
        Layout.fillWidth: true
        Label {
            objectName: "label"
            Layout.preferredWidth: 70
            Layout.minimumWidth: 70
            Layout.maximumWidth: 70
            text: row.modelData.label
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.Medium
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
        }
        Label {
            objectName: "value"
            Layout.fillWidth: true
            text: row.modelData.value
            font.pixelSize: Theme.captionPixelSize
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.name: row.modelData.label + ": " + row.modelData.value
        }
    }

    // A full-width bordered button of a symbol and a text, its help as a tooltip.
    component ActionButton: Button {
        id: action
        required property string symbol
        required property string help
        property color tint: action.palette.buttonText
        Layout.fillWidth: true
        Accessible.name: action.text
        ToolTip.visible: action.hovered
        ToolTip.text: action.help
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            StudioIcon {
                symbol: action.symbol
                color: action.tint
                size: 13
                implicitWidth: 13
                implicitHeight: 13
            }
            Text {
                text: action.text
                font: action.font
                color: action.tint
                elide: Text.ElideRight
                Layout.maximumWidth: action.availableWidth - 19
            }
            Item { Layout.fillWidth: true }
        }
    }
}

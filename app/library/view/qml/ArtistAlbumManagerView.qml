pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View
import Velkor.Library.Dialogs

// The "Library Organization" sheet: artists, the chosen artist's albums and
// the folder tree they make, with the forms that make an empty artist or
// album folder. Everything shown and done comes from the presenter.
Popup {
    id: sheet
    objectName: "artistAlbumManager"

    required property LibraryStore library

    readonly property ArtistAlbumManagerPresenter p: presenter
    readonly property color secondary: sheet.palette.placeholderText
    readonly property int bodySize: sheet.font.pixelSize > 0 ? sheet.font.pixelSize : 13
    readonly property int captionSize: Math.round(sheet.bodySize * 0.85)

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 800
    height: 500
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    ArtistAlbumManagerPresenter {
        id: presenter
        // Closed, the sheet reads the library again only when it next opens.
        active: sheet.visible
        library: sheet.library
    }

    // A pane's header: its title, flexible space, its button.
    component PaneHeader: RowLayout {
        id: header
        property alias title: titleLabel.text
        default property alias trailing: trailingSlot.data
        Layout.fillWidth: true
        Layout.margins: 8
        spacing: 8
        Label {
            id: titleLabel
            Layout.fillWidth: true
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: sheet.bodySize
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    component PlusButton: ToolButton {
        id: plus
        required property string help
        display: AbstractButton.IconOnly
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        text: plus.help
        padding: 4
        contentItem: StudioIcon {
            symbol: "plus.circle.fill"
            size: 16
            color: plus.palette.highlight
        }
        ToolTip.visible: plus.hovered
        ToolTip.text: plus.help
        ToolTip.delay: 500
        Accessible.name: plus.help
    }

    // One artist or album: its symbol, the name, and the count under it.
    component NameRow: RowLayout {
        id: nameRow
        required property string symbol
        required property color symbolColor
        required property string name
        required property string detail
        spacing: 8
        StudioIcon {
            Layout.alignment: Qt.AlignVCenter
            symbol: nameRow.symbol
            color: nameRow.symbolColor
            size: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                objectName: "rowName"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: nameRow.name
                font.pixelSize: sheet.bodySize
            }
            Label {
                objectName: "rowDetail"
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: nameRow.detail
                color: sheet.secondary
                font.pixelSize: sheet.captionSize
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The tool row: Close on the cancel side, the organise run on the primary one.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 12
            Button {
                objectName: "closeButton"
                text: "Close"
                focusPolicy: Qt.NoFocus
                onClicked: sheet.close()
            }
            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: "Library Organization"
                font.bold: true
                font.pixelSize: Math.round(sheet.bodySize * 1.15)
            }
            Button {
                objectName: "organizeButton"
                text: "Organize All Files"
                highlighted: true
                focusPolicy: Qt.NoFocus
                onClicked: presenter.organizeAllFiles()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        }

        SplitView {
            id: split
            objectName: "organizerSplit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: Qt.Horizontal

            // Artists.
            ColumnLayout {
                objectName: "artistsPane"
                SplitView.minimumWidth: 200
                SplitView.preferredWidth: 220
                spacing: 0
                PaneHeader {
                    title: "Artists"
                    PlusButton {
                        objectName: "newArtistButton"
                        help: "Create New Artist"
                        onClicked: presenter.showNewArtistSheet = true
                    }
                }
                ListView {
                    id: artistList
                    objectName: "artistList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: presenter.artists
                    currentIndex: presenter.selectedArtistRow
                    highlightFollowsCurrentItem: false
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    // A click below the rows clears the choice.
                    TapHandler {
                        onTapped: (point) => {
                            if (artistList.indexAt(point.position.x + artistList.contentX,
                                                   point.position.y + artistList.contentY) < 0)
                                presenter.clearSelection()
                        }
                    }
                    delegate: ItemDelegate {
                        id: artistRow
                        required property string name
                        required property string detail
                        required property int index
                        objectName: "artistRow"
                        width: ListView.view.width
                        focusPolicy: Qt.NoFocus
                        highlighted: artistRow.index === presenter.selectedArtistRow
                        text: artistRow.name
                        Accessible.name: artistRow.name
                        onClicked: presenter.selectArtist(artistRow.name)
                        contentItem: NameRow {
                            symbol: "person.fill"
                            symbolColor: "#007AFF"
                            name: artistRow.name
                            detail: artistRow.detail
                        }
                    }
                }
            }

            // The chosen artist's albums.
            ColumnLayout {
                objectName: "albumsPane"
                SplitView.minimumWidth: 250
                SplitView.preferredWidth: 250
                spacing: 0
                PaneHeader {
                    visible: presenter.hasSelectedArtist
                    title: presenter.albumsTitle
                    PlusButton {
                        objectName: "newAlbumButton"
                        help: "Create New Album"
                        onClicked: presenter.showNewAlbumSheet = true
                    }
                }
                ListView {
                    objectName: "albumList"
                    visible: presenter.hasSelectedArtist
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: presenter.albums
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: albumRow
                        required property string name
                        required property string detail
                        objectName: "albumRow"
                        width: ListView.view.width
                        implicitHeight: albumContent.implicitHeight + 12
                        NameRow {
                            id: albumContent
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            symbol: "square.stack.fill"
                            symbolColor: "#AF52DE"
                            name: albumRow.name
                            detail: albumRow.detail
                        }
                    }
                }
                Item {
                    visible: !presenter.hasSelectedArtist
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Label {
                        objectName: "noArtistLabel"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 16)
                        elide: Text.ElideRight
                        text: presenter.noArtistText
                        color: sheet.secondary
                    }
                }
            }

            // The folder tree the lists make (not read from the disk).
            ColumnLayout {
                objectName: "folderPane"
                SplitView.minimumWidth: 300
                SplitView.fillWidth: true
                spacing: 0
                PaneHeader {
                    title: "Folder Structure"
                    Button {
                        objectName: "showInFilesButton"
                        text: "Show in Files"
                        focusPolicy: Qt.NoFocus
                        onClicked: presenter.showInFiles()
                    }
                }
                ScrollView {
                    id: previewScroll
                    objectName: "previewScroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                    Column {
                        objectName: "previewLines"
                        padding: 8
                        Repeater {
                            model: presenter.preview
                            delegate: Label {
                                id: previewLine
                                required property string line
                                required property bool secondary
                                required property int gap
                                objectName: "previewLine"
                                text: previewLine.line
                                topPadding: previewLine.gap
                                font.family: presenter.fixedFontFamily
                                font.pixelSize: sheet.captionSize
                                color: previewLine.secondary ? sheet.secondary
                                                             : sheet.palette.windowText
                            }
                        }
                    }
                }
            }
        }

        NewArtistSheet {
            artistName: presenter.newArtistName
            visible: presenter.showNewArtistSheet
            onSave: presenter.saveNewArtist()
            onCancel: presenter.cancelNewArtist()
        }
        NewAlbumSheet {
            albumName: presenter.newAlbumName
            artistName: presenter.albumSheetArtist
            visible: presenter.showNewAlbumSheet && presenter.hasSelectedArtist
            onSave: presenter.saveNewAlbum()
            onCancel: presenter.cancelNewAlbum()
        }
    }
}

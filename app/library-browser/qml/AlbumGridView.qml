
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.LibraryBrowser
import Velkor.Theme

// The grid mode: the filtered list as album and single cells, built only as
// they scroll into view, and under them the selected group's tracks (the
// grid's footer, so both scroll as one). Made anew each time the tab turns
// to the grid, so nothing starts selected or hovered. A list of rows of
// cells, not a grid view of cells: the list reuses a row scrolled away for
// one scrolling in (its cells given the new groups), where Qt 6.4's grid
// view makes every cell scrolling in anew.
ListView {
    id: grid
    objectName: "albumGrid"

    required property LibraryViewPresenter browser
    readonly property AlbumGridPresenter presenter: presenter
    readonly property color accent: grid.palette.highlight
    readonly property int columns: Math.max(1, Math.floor(grid.availableWidth / 180))
    readonly property real availableWidth: grid.width - grid.leftMargin - grid.rightMargin
    readonly property real cellWidth: grid.availableWidth / grid.columns
    // The cell (artwork, three lines, insets) and the 16 between rows.
    readonly property real cellHeight: 256

    AlbumGridPresenter {
        id: presenter
        browser: grid.browser
    }

    clip: true
    leftMargin: 16
    rightMargin: 16
    topMargin: 16
    // Room under the last row for the floating volume control.
    bottomMargin: 64
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    // Rows are bound only for what is in view: the default buffer (320 on
    // each side) kept a row or two off screen above and below, bound at a
    // fast scroll, their pictures asked for, and thrown away unseen, and
    // every frame's scene graph carried their cells. Qt 6.4 places a jump
    // (positionViewAtIndex) at the old origin when the buffer is narrower
    // than the top margin, so the buffer is exactly that margin.
    cacheBuffer: grid.topMargin
    model: AlbumGridRows {
        source: presenter.groups
        columns: grid.columns
    }
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    // The cells' text colours: plain Text (the application font, as Label's)
    // is lighter than a Label in every cell scrolling in.
    readonly property color primaryText: grid.palette.windowText
    readonly property color secondaryText: grid.palette.placeholderText

    // The cells and the footer reach the grid and its presenter by id. The
    // file is not bound to its creation context: bound, Qt 6.4 made none of
    // the grid's cells ("Component is not ready"), so the tooling cannot see
    // these ids from inside.
    // qmllint disable unqualified
    delegate: Item {
        id: row
        // The group of the row's first cell.
        required property int first
        // Put away for reuse: hidden (the list only stops drawing it, and
        // the pointer and a screen reader would still find it there), its
        // pictures let go (a reused cell shows nothing until its own
        // picture is there, as a new one would).
        property bool pooled: false
        ListView.onPooled: row.pooled = true
        ListView.onReused: row.pooled = false

        visible: !row.pooled
        width: grid.availableWidth
        height: grid.cellHeight
        Accessible.role: Accessible.Row

        Repeater {
            model: grid.columns
            // Few items and bindings per cell, the artwork one texture made
            // off the GUI thread; the group read by its place, so a reused
            // row's cells take their new groups as the row takes its first.
            delegate: Item {
                id: cell
                AlbumGridCell {
                    id: group
                    source: presenter.groups
                    index: row.first + model.index
                }
                // The group's place among the groups.
                readonly property int index: group.valid ? group.index : -1
                readonly property string albumKey: group.albumKey
                readonly property string displayName: group.displayName
                readonly property string artistName: group.artistName
                readonly property string countLine: group.countLine
                readonly property bool isSingle: group.isSingle
                readonly property bool isHovered: group.isHovered
                readonly property bool isSelected: group.isSelected

                x: model.index * grid.cellWidth
                width: grid.cellWidth
                height: grid.cellHeight
                visible: group.valid
                objectName: "albumCell"
                // One accessible node says what the cell's three lines show,
                // so each cell makes one accessible part instead of four.
                Accessible.role: Accessible.Cell
                Accessible.name: cell.displayName
                Accessible.description: cell.isSingle ? cell.artistName
                                                      : cell.artistName + ", " + cell.countLine

                Item {
                    id: plate
                    x: Math.round((cell.width - width) / 2)
                    width: 160 + 16
                    height: (cell.isSingle ? artistLine.y + artistLine.height
                                           : countLine.y + countLine.height) + 8
                    // Drawn only when selected: a clear rounded shape in every
                    // cell still cost the software renderer a painted shape each.
                    Rectangle {
                        anchors.fill: parent
                        visible: cell.isSelected
                        radius: 14
                        color: Qt.rgba(grid.accent.r, grid.accent.g, grid.accent.b, 0.1)
                    }
                    HoverHandler {
                        onHoveredChanged: hovered ? presenter.hover(cell.index) : presenter.unhover()
                    }

                    Item {
                        id: artworkBlock
                        objectName: "cellArtwork"
                        x: 8
                        y: 8
                        width: 160
                        height: 160
                        // Its shadow is part of its picture.
                        AlbumCellArtwork {
                            objectName: "cellPicture"
                            anchors.fill: parent
                            size: 160
                            active: !row.pooled
                            imageURL: group.imageURL
                            type: group.artworkType
                        }
                        TapHandler {
                            onSingleTapped: presenter.select(cell.index)
                        }
                        // Made only under the pointer, not in every cell.
                        Loader {
                            anchors.fill: parent
                            active: cell.isHovered
                            sourceComponent: Rectangle {
                                radius: 12
                                color: Qt.rgba(0, 0, 0, 0.3)
                                AbstractButton {
                                    objectName: "cellPlayButton"
                                    anchors.centerIn: parent
                                    implicitWidth: 48
                                    implicitHeight: 48
                                    Accessible.name: qsTr("Play %1").arg(cell.displayName)
                                    onClicked: presenter.playGroup(cell.index)
                                    contentItem: StudioIcon {
                                        symbol: "play.circle.fill"
                                        size: 44
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                    Text {
                        id: nameLine
                        x: 8
                        y: artworkBlock.y + artworkBlock.height + 6
                        width: 160
                        text: cell.displayName
                        font.bold: true
                        color: grid.primaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        id: artistLine
                        x: 8
                        y: nameLine.y + nameLine.height + 6
                        width: 160
                        text: cell.artistName
                        font.pixelSize: 11
                        color: grid.secondaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        id: countLine
                        x: 8
                        y: artistLine.y + artistLine.height + 6
                        visible: !cell.isSingle
                        text: cell.countLine
                        font.pixelSize: 10
                        color: grid.secondaryText
                        opacity: 0.75
                    }
                }
            }
        }
    }

    footer: ColumnLayout {
        id: list
        objectName: "albumTrackList"
        width: grid.availableWidth
        spacing: 8
        visible: presenter.showsList
        height: presenter.showsList ? implicitHeight + 16 : 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: grid.palette.mid
        }
        Label {
            objectName: "albumTrackListTitle"
            Layout.leftMargin: 16
            Layout.topMargin: 4
            text: presenter.listTitle
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
        Repeater {
            model: presenter.rows
            delegate: Rectangle {
                id: trackRow
                objectName: "albumTrackRow"
                required property string trackId
                required property int number
                required property string title
                required property string artistName
                required property string durationText
                required property bool isCurrent
                required property bool isPlaying
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: rowLayout.implicitHeight + 8
                radius: 6
                color: trackRow.isCurrent ? Qt.rgba(grid.accent.r, grid.accent.g, grid.accent.b, 0.1)
                                          : "transparent"
                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 12
                    Label {
                        Layout.preferredWidth: 24
                        horizontalAlignment: Text.AlignRight
                        text: trackRow.number
                        font.pixelSize: 11
                        color: grid.palette.placeholderText
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: trackRow.title
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: trackRow.artistName
                            font.pixelSize: 11
                            color: grid.palette.placeholderText
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        text: trackRow.durationText
                        font.pixelSize: 11
                        color: grid.palette.placeholderText
                    }
                    AbstractButton {
                        objectName: "albumTrackPlayButton"
                        implicitWidth: 22
                        implicitHeight: 22
                        Accessible.name: trackRow.isPlaying ? qsTr("Pause") : qsTr("Play")
                        onClicked: presenter.playRow(trackRow.trackId)
                        contentItem: StudioIcon {
                            symbol: trackRow.isPlaying ? "pause.circle.fill" : "play.circle.fill"
                            size: 20
                            color: grid.accent
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}

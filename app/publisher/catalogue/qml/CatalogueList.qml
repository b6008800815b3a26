pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The tracks that pass the filters as artist sections that open and close,
// their albums (straight rows for a section of singles alone), each track's
// variations 24 points in under it; tick boxes in selection mode. A click on
// a row, or Up and Down, selects its track.
ListView {
    id: list
    objectName: "catalogueList"
    required property CataloguePresenter presenter

    clip: true
    model: list.presenter.listModel
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: false
    focus: true
    leftMargin: 8
    rightMargin: 8
    topMargin: 8
    bottomMargin: 8
    ScrollBar.vertical: ScrollBar {}
    currentIndex: list.presenter.selectedTrackId === null ? -1
                  : list.presenter.listModel.rowOfTrack(list.presenter.selectedTrackId)

    function step(by: int) {
        const next = list.presenter.listModel.nextTrackRow(list.currentIndex, by)
        if (next < 0) return
        list.presenter.selectTrack(list.presenter.listModel.trackIdAt(next))
        list.positionViewAtIndex(next, ListView.Contain)
    }
    Keys.onUpPressed: list.step(-1)
    Keys.onDownPressed: list.step(1)

    delegate: CatalogueListEntry {
        width: list.width - list.leftMargin - list.rightMargin
        presenter: list.presenter
        onActivated: {
            list.forceActiveFocus()
            if (kind === CatalogueListModel.SectionRow || kind === CatalogueListModel.AlbumRow)
                list.presenter.listModel.toggle(index)
            else
                list.presenter.selectTrack(trackId)
        }
    }

    // One row: a section's or an album's disclosure, or a track with its tick box.
    component CatalogueListEntry: Rectangle {
        id: entry
        required property CataloguePresenter presenter
        required property int index
        required property int kind
        required property string title
        required property string artist
        required property string countText
        required property string symbol
        required property string trackId
        required property string artworkUrl
        required property string thumbUrl
        required property int inset
        required property bool expanded
        readonly property bool isTrack: entry.kind === CatalogueListModel.TrackRow
                                        || entry.kind === CatalogueListModel.VariationRow
        readonly property bool selected: entry.isTrack
                                         && entry.presenter.selectedTrackId === entry.trackId
        signal activated()

        objectName: (entry.isTrack ? "row_" : "disclosure_") + (entry.isTrack ? entry.trackId : entry.title)
        implicitHeight: entry.isTrack ? 68 : 32
        radius: 6
        color: entry.selected ? Qt.rgba(0, 0.48, 1, 0.18)
               : entry.index % 2 ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent"
        Accessible.role: Accessible.ListItem
        Accessible.name: entry.isTrack ? entry.title : entry.title + ", " + entry.countText

        // The whole row answers a click; its controls sit above and take theirs.
        MouseArea {
            anchors.fill: parent
            onClicked: entry.activated()
        }
        RowLayout {
            visible: !entry.isTrack
            anchors.fill: parent
            anchors.leftMargin: entry.kind === CatalogueListModel.AlbumRow ? 24 : 8
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            spacing: entry.kind === CatalogueListModel.AlbumRow ? 6 : 8
            StudioIcon {
                symbol: entry.expanded ? "chevron.down" : "chevron.right"
                color: Theme.secondaryText
                size: 10
                implicitWidth: 10
                implicitHeight: 10
            }
            StudioIcon {
                symbol: entry.symbol
                color: entry.kind === CatalogueListModel.SectionRow ? Theme.systemBlue
                                                                     : Theme.secondaryText
                size: 14
                implicitWidth: 14
                implicitHeight: 14
            }
            Label {
                text: entry.title
                font.pixelSize: entry.kind === CatalogueListModel.SectionRow ? Theme.calloutPixelSize
                                                                             : Theme.bodyPixelSize
                font.weight: entry.kind === CatalogueListModel.SectionRow ? Font.DemiBold
                                                                          : Font.Medium
                elide: Text.ElideRight
                Layout.maximumWidth: entry.width - 120
            }
            Label {
                objectName: "count_" + entry.title
                text: entry.countText
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                opacity: entry.kind === CatalogueListModel.AlbumRow ? 0.7 : 1
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            visible: entry.isTrack
            anchors.fill: parent
            anchors.leftMargin: 16 + entry.inset
            anchors.rightMargin: 8
            spacing: 0
            CheckBox {
                objectName: "tick_" + entry.trackId
                visible: entry.presenter.selectionMode
                text: ""
                Accessible.name: "Select " + entry.title
                Layout.rightMargin: 8
                // Read again at each change of the ticked ids.
                checked: entry.presenter.tickRevision >= 0 && entry.presenter.isTicked(entry.trackId)
                onToggled: entry.presenter.setTicked(entry.trackId, checked)
            }
            CatalogueRow {
                Layout.fillWidth: true
                presenter: entry.presenter
                trackId: entry.trackId
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.LibraryBrowser

// The tab's column mode: artists, the chosen artist's albums and the chosen
// album's tracks side by side, over the tab's filtered list. Its choice lives
// in its presenter, made with the view and gone with it.
SplitView {
    id: browser
    objectName: "columnBrowser"

    // Set by the tab as it loads the browser.
    property LibraryViewPresenter tab: null
    readonly property ColumnBrowserPresenter columns: columns

    orientation: Qt.Horizontal

    ColumnBrowserPresenter {
        id: columns
        // Hidden (another tab or mode in front), the columns wait for the library's changes.
        active: browser.visible
        browser: browser.tab
    }
    // The rows' picture picker.
    FileChooserDialog {
        objectName: "pictureChooserDialog"
        chooser: columns.pictureChooser
    }

    // Once, when the browser is first on screen in a shown window.
    property bool appearedOnce: false
    function appearIfShown() {
        if (!browser.appearedOnce && browser.tab !== null && browser.visible && browser.Window.window !== null
                && browser.Window.window.visible) {
            browser.appearedOnce = true
            columns.appeared()
        }
    }
    onVisibleChanged: browser.appearIfShown()
    onTabChanged: browser.appearIfShown()
    Component.onCompleted: browser.appearIfShown()
    Connections {
        target: browser.Window.window
        function onVisibleChanged() { browser.appearIfShown() }
    }

    component ColumnHeader: Label {
        Layout.fillWidth: true
        padding: 8
        font.bold: true
    }

    ColumnLayout {
        objectName: "artistColumn"
        SplitView.minimumWidth: 250
        SplitView.preferredWidth: 300
        spacing: 0
        ColumnHeader { text: qsTr("Artists") }
        MenuSeparator { Layout.fillWidth: true; padding: 0 }
        ListView {
            objectName: "artistList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            leftMargin: 8
            rightMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: columns.artistModel
            delegate: ArtistRowView {
                id: artistRow
                required property string name
                // A parked row is culled, not hidden: out of the accessibility tree
                // until the list takes it again.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true
                required property int revision
                width: ListView.view.width - 16
                summary: { artistRow.revision; return columns.artistRow(artistRow.name) }
                isSelected: columns.selectedArtist === artistRow.name
                onSelect: columns.chooseArtist(artistRow.name)
                onChangePicture: columns.changeArtistPhoto(artistRow.name)
                onDropText: (text) => columns.dropOnArtist(text, artistRow.name)
                onRemovePicture: columns.postArtistCommand("SetArtistPhoto", artistRow.name)
                onRename: columns.postArtistCommand("RenameArtist", artistRow.name)
                onDeleteGroup: columns.postArtistCommand("DeleteArtist", artistRow.name)
            }
        }
    }

    ColumnLayout {
        objectName: "albumColumn"
        visible: columns.hasArtist
        SplitView.minimumWidth: 250
        SplitView.preferredWidth: 350
        spacing: 0
        ColumnHeader { text: qsTr("Albums") }
        MenuSeparator { Layout.fillWidth: true; padding: 0 }
        ListView {
            objectName: "albumList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            leftMargin: 8
            rightMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: columns.albumModel
            delegate: AlbumRowView {
                id: albumRow
                required property string name
                // A parked row is culled, not hidden: out of the accessibility tree
                // until the list takes it again.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true
                required property int revision
                width: ListView.view.width - 16
                artistName: columns.selectedArtist
                // A same-named album of the next artist keeps its row: read anew.
                summary: { albumRow.revision; albumRow.artistName; return columns.albumRow(albumRow.name) }
                isSelected: columns.selectedAlbum === albumRow.name
                onSelect: columns.chooseAlbum(albumRow.name)
                onChangePicture: columns.changeAlbumArtwork(albumRow.artistName, albumRow.name)
                onDropText: (text) => columns.dropOnAlbum(text, albumRow.artistName, albumRow.name)
                onRemovePicture: columns.postAlbumCommand("SetAlbumArtwork", albumRow.artistName, albumRow.name)
                onRename: columns.postAlbumCommand("RenameAlbum", albumRow.artistName, albumRow.name)
                onDeleteGroup: columns.postAlbumCommand("DeleteAlbum", albumRow.artistName, albumRow.name)
            }
        }
    }

    ColumnLayout {
        objectName: "trackColumn"
        visible: columns.hasArtist && columns.hasAlbum
        SplitView.minimumWidth: 400
        SplitView.fillWidth: true
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 2
            Label { objectName: "trackColumnAlbum"; text: columns.selectedAlbum; font.bold: true }
            Label { text: columns.selectedArtist; color: browser.palette.placeholderText }
        }
        MenuSeparator { Layout.fillWidth: true; padding: 0 }
        Label {
            objectName: "noTracksText"
            visible: columns.noTracks
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("No tracks in this album")
            color: browser.palette.placeholderText
        }
        ListView {
            objectName: "trackList"
            visible: !columns.noTracks
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: columns.trackModel
            delegate: TrackRowView {
                id: trackRow
                required property string trackId
                // A parked row is culled, not hidden: out of the accessibility tree
                // until the list takes it again.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true
                width: ListView.view.width - 16
                readonly property int marks: columns.marksRevision
                artworkPath: { trackRow.marks; return columns.trackArtworkPath(trackRow.trackId) }
                audioURL: { trackRow.marks; return columns.trackAudioURL(trackRow.trackId) }
                isPlaying: { trackRow.marks; return columns.isTrackPlaying(trackRow.trackId) }
                isSelected: { trackRow.marks; return columns.isTrackSelected(trackRow.trackId) }
                isPublished: { trackRow.marks; return columns.isTrackPublished(trackRow.trackId) }
                isAnalyzing: { trackRow.marks; return columns.isTrackAnalyzing(trackRow.trackId) }
                siteName: columns.siteName
                onSelect: columns.selectTrack(trackRow.trackId)
                onPlay: columns.playTrack(trackRow.trackId)
                onPause: browser.tab.trackList.pause()
                onEdit: browser.tab.trackList.edit(trackRow.trackId)
                onExportAudio: browser.tab.trackList.exportTrack(trackRow.trackId)
                onDeleteTrack: browser.tab.trackList.deleteTrack(trackRow.trackId)
                onRatingChange: (rating) => browser.tab.trackList.setRating(trackRow.trackId, rating)
                onCommand: (name) => columns.postTrackCommand(name, trackRow.trackId)
            }
        }
    }
}

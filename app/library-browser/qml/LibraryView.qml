pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Library.View
import Velkor.Library.Dialogs
import Velkor.LibraryBrowser
import Velkor.Publisher.Catalogue

// The Library tab: its own state over the application's stores. The content
// frame (header, count line, the track area of the current mode with its
// keys and file drop, the bottom toolbars, the floating volume control and
// the eleven presentations of artists, albums and tracks), wrapped in the
// export dialog, the catalogue review and the export alert, in that order.
// Every handler is one presenter operation: QML only routes.
FocusScope {
    id: view
    objectName: "libraryView"

    required property QtObject library
    required property AudioPlayer player
    required property PlaybackQueue playbackQueue
    required property QtObject backend
    required property QtObject studioCoordinator
    required property QtObject publisherStore

    readonly property LibraryViewPresenter p: presenter
    // The sheets and alerts of artists and albums, over their own presenter.
    readonly property ArtistAlbumSheetsPresenter sheets: presenter.artistAlbumSheets
    // The sheets and alert over tracks' places, over their own presenter.
    readonly property TrackMoveSheetsPresenter moves: presenter.trackMoveSheets
    // The track rows and their actions, over their own presenter.
    readonly property TrackListPresenter rows: presenter.trackList
    // The batch toolbar, and the export dialog with its alert, over theirs.
    readonly property BatchToolbarPresenter batch: presenter.batchToolbar
    readonly property ExportSheetsPresenter exports: presenter.exportSheets
    // The track detail sheet, over its own presenter.
    readonly property TrackDetailSheetPresenter detail: presenter.detailSheet
    // The manager, the catalogue review and the import panel, over theirs.
    readonly property TabDialogsPresenter dialogs: presenter.dialogs
    // On screen: visible in a shown window. Each appearance asks for the
    // published catalogue, which loads only when nothing was tried yet.
    readonly property bool onScreen: view.visible && view.Window.visibility !== Window.Hidden
    onOnScreenChanged: if (view.onScreen) presenter.appeared()
    Component.onCompleted: if (view.onScreen) presenter.appeared()

    LibraryViewPresenter {
        id: presenter
        library: view.library
        player: view.player
        playbackQueue: view.playbackQueue
        backend: view.backend
        studioCoordinator: view.studioCoordinator
        publisherStore: view.publisherStore
    }

    // The content frame: the column, with the volume control over its
    // bottom-trailing corner.
    Item {
        id: frame
        objectName: "contentFrame"
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The header bar on its grey strip.
            Rectangle {
                objectName: "headerBar"
                Layout.fillWidth: true
                implicitHeight: headerView.implicitHeight
                color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
                LibraryHeaderView {
                    id: headerView
                    anchors.fill: parent
                    presenter: view.p.header
                }
            }

            RowLayout {
                objectName: "countLine"
                visible: presenter.countText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    objectName: "countText"
                    text: presenter.countText
                    font.pixelSize: 11
                    opacity: 0.6
                }
                Item { Layout.fillWidth: true }
            }

            // The track area: its keys and the file drop act in every mode.
            FocusScope {
                id: trackArea
                objectName: "trackAreaFrame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                focus: true

                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Up)
                        presenter.moveSelection(LibraryViewPresenter.Up)
                    else if (event.key === Qt.Key_Down)
                        presenter.moveSelection(LibraryViewPresenter.Down)
                    else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        presenter.openCurrentTrack()
                    else if (event.matches(StandardKey.Delete))
                        presenter.deleteCurrentTrack()
                    else
                        return
                    event.accepted = true
                }

                DropArea {
                    objectName: "fileDrop"
                    anchors.fill: parent
                    keys: ["text/uri-list"]
                    onDropped: (drop) => {
                        presenter.handleFileDrop(drop.urls)
                        drop.accept(Qt.CopyAction)
                    }
                }

                StackLayout {
                    id: area
                    objectName: "trackArea"
                    anchors.fill: parent
                    currentIndex: presenter.trackArea

                    LibraryEmptyView {
                        onOpenStudio: presenter.openStudio()
                        onImportAudio: presenter.importAudioFiles()
                    }
                    // Made while the mode is shown, so its choice starts afresh each time.
                    Loader {
                        id: columnLoader
                        objectName: "columnBrowserLoader"
                        active: presenter.trackArea === LibraryViewPresenter.ColumnBrowser
                        // By its file: Qt 6.4 refuses a bound inline component here.
                        source: "ColumnBrowserLibraryView.qml"
                        onLoaded: (columnLoader.item as ColumnBrowserLibraryView).tab = presenter
                    }
                    // Made when the tab turns to the grid, dropped when it leaves it (a
                    // Repeater: 6.4's Loader cannot make a component bound to this file).
                    Item {
                        id: gridPlace
                        objectName: "albumGridPlace"
                        Repeater {
                            model: presenter.trackArea === LibraryViewPresenter.AlbumGrid ? 1 : 0
                            delegate: AlbumGridView {
                                width: gridPlace.width
                                height: gridPlace.height
                                browser: presenter
                            }
                        }
                    }
                    ListView {
                        id: list
                        objectName: "flatList"
                        clip: true
                        spacing: 2
                        leftMargin: 12
                        // The rows end left of the floating volume control (its
                        // 38-point card 20 from the edge), so none of their buttons
                        // lies under it.
                        rightMargin: 70
                        topMargin: 8
                        bottomMargin: 8
                        boundsBehavior: Flickable.StopAtBounds
                        model: view.rows.tracks
                        reuseItems: true
                        // Rows are bound only for what is in view: at a fast scroll every
                        // buffered row is bound and thrown away unseen. Qt 6.4 places a jump
                        // (positionViewAtIndex) at the old origin when the buffer is narrower
                        // than the top margin, so the buffer is exactly that margin.
                        cacheBuffer: topMargin
                        ScrollBar.vertical: ScrollBar {}
                        delegate: LibraryTrackRow {
                            required property string trackId
                            // A parked row is culled, not hidden: out of the accessibility tree
                            // until the list takes it again.
                            ListView.onPooled: visible = false
                            ListView.onReused: visible = true
                            width: list.width - list.leftMargin - list.rightMargin
                            library: presenter.library
                            onToggleSelection: view.rows.toggleSelection(trackId)
                            onPlay: view.rows.play(trackId)
                            onPause: view.rows.pause()
                            onStop: view.rows.stop()
                            onEdit: view.rows.edit(trackId)
                            onExportAudio: view.rows.exportTrack(trackId)
                            onCopy: view.rows.duplicate(trackId)
                            onDeleteTrack: view.rows.deleteTrack(trackId)
                            onRatingChange: (rating) => view.rows.setRating(trackId, rating)
                            onAutoName: view.rows.autoName(trackId)
                            onSendToStudio: view.rows.sendToCreate(trackId)
                            onMoveTrack: view.rows.moveTrack(trackId)
                            onOpenInStudio: view.rows.openInStudio(trackId)
                            onSeparateIntoStems: view.rows.separateIntoStems(trackId)
                            onCommand: (name) => view.rows.rowCommand(name, trackId)
                        }
                        TapHandler {
                            // A click in the list gives the track area the keys.
                            onTapped: trackArea.forceActiveFocus()
                        }
                    }
                    LibraryNoMatchesView {
                        reason: presenter.noMatchesReason
                    }
                    LibraryLoadingView {}
                }
            }

            // The batch toolbar, while tracks are ticked.
            BatchOperationsToolbar {
                id: batchToolbar
                objectName: "bottomToolbars"
                visible: view.batch.showBatchToolbar
                Layout.fillWidth: true
                Layout.margins: 8
                // The volume control stands in the corner beside it, not over its last button.
                Layout.rightMargin: volumeControl.width + 28
                selectedCount: view.batch.selectedTrackCount
                onSelectAll: view.batch.selectAll()
                onDeselectAll: view.batch.deselectAll()
                onMoveAll: view.batch.moveAll()
                onDeleteAll: view.batch.deleteAll()
                onExportAll: view.batch.exportAll()
                onAutoNameAll: view.batch.autoNameAll()
            }
        }

        LibraryVolumeControlView {
            id: volumeControl
            objectName: "volumeControl"
            player: view.player
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 20
            anchors.bottomMargin: 20
        }
    }

    // The frame's eleven presentations, in their order. The track detail
    // sheet shows while a track is to edit; the presenter answers its
    // actions, and its closing ends the presentation.
    SheetSlot {
        id: trackDetailSlot
        wanted: view.detail.hasTrackToEdit
        TrackDetailView {
            presenter: view.detail.trackDetail
            visible: trackDetailSlot.wanted
            onClosed: view.detail.closeTrackDetail()
        }
    }
    // It closes itself; its closing clears the state that showed it.
    SheetSlot {
        id: managerSlot
        wanted: view.dialogs.showArtistAlbumManager
        ArtistAlbumManagerView {
            library: presenter.libraryStore
            visible: managerSlot.wanted
            onClosed: { view.dialogs.showArtistAlbumManager = false }
        }
    }
    // The typed names the sheets edit, kept in the presenter: each follows
    // the presenter's value and hands an edit back.
    component PresenterText: TextBinding {
        id: bound
        required property string source
        signal edited(string text)
        Binding on text { value: bound.source }
        onTextChanged: if (bound.text !== bound.source) bound.edited(bound.text)
    }
    PresenterText {
        id: newArtistText
        source: view.sheets.newArtistName
        onEdited: (text) => { view.sheets.newArtistName = text }
    }
    PresenterText {
        id: newAlbumText
        source: view.sheets.newAlbumName
        onEdited: (text) => { view.sheets.newAlbumName = text }
    }
    PresenterText {
        id: moveArtistText
        source: view.moves.moveToArtist
        onEdited: (text) => { view.moves.moveToArtist = text }
    }
    PresenterText {
        id: moveAlbumText
        source: view.moves.moveToAlbum
        onEdited: (text) => { view.moves.moveToAlbum = text }
    }
    PresenterText {
        id: editedArtistText
        source: view.sheets.editedArtistName
        onEdited: (text) => { view.sheets.editedArtistName = text }
    }
    PresenterText {
        id: editedAlbumText
        source: view.sheets.editedAlbumName
        onEdited: (text) => { view.sheets.editedAlbumName = text }
    }

    // An alert: a title, a message, "Cancel" (also on Escape) and a red
    // "Delete"; closing it any other way than by "Delete" cancels.
    component DeleteAlert: Dialog {
        id: alert
        required property string message
        property bool confirming: false
        signal confirmed()
        signal cancelled()
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 420
        closePolicy: Popup.CloseOnEscape
        onClosed: {
            if (!alert.confirming) alert.cancelled()
            alert.confirming = false
        }
        Label {
            width: parent.width
            text: alert.message
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "alertCancelButton"
                text: qsTr("Cancel")
                onClicked: alert.close()
            }
            Button {
                objectName: "alertDeleteButton"
                text: qsTr("Delete")
                palette.buttonText: Theme.systemRed
                onClicked: {
                    alert.confirming = true
                    alert.confirmed()
                    alert.close()
                }
            }
        }
    }

    SheetSlot {
        id: newArtistSlot
        wanted: view.sheets.showNewArtist
        NewArtistSheet {
            artistName: newArtistText
            visible: newArtistSlot.wanted
            onSave: view.sheets.saveNewArtist()
            onCancel: view.sheets.cancelNewArtist()
        }
    }
    DeleteAlert {
        objectName: "batchDeleteAlert"
        title: qsTr("Delete Selected Tracks?")
        message: qsTr("This will permanently delete all selected tracks.")
        visible: view.moves.showBatchDeleteConfirmation
        onConfirmed: view.moves.batchDelete()
        onClosed: { view.moves.showBatchDeleteConfirmation = false }
    }
    DeleteAlert {
        objectName: "deleteArtistAlert"
        title: qsTr("Delete Artist?")
        message: view.sheets.deleteArtistMessage
        visible: view.sheets.showDeleteArtistConfirmation
        onConfirmed: view.sheets.confirmDeleteArtist()
        onCancelled: view.sheets.cancelDeleteArtist()
        onClosed: { view.sheets.showDeleteArtistConfirmation = false }
    }
    DeleteAlert {
        objectName: "deleteAlbumAlert"
        title: qsTr("Delete Album?")
        message: view.sheets.deleteAlbumMessage
        visible: view.sheets.showDeleteAlbumConfirmation
        onConfirmed: view.sheets.confirmDeleteAlbum()
        onCancelled: view.sheets.cancelDeleteAlbum()
        onClosed: { view.sheets.showDeleteAlbumConfirmation = false }
    }
    SheetSlot {
        id: newAlbumSlot
        wanted: view.sheets.showNewAlbum
        NewAlbumSheet {
            albumName: newAlbumText
            artistName: view.sheets.newArtistName
            visible: newAlbumSlot.wanted
            onSave: view.sheets.saveNewAlbum()
            onCancel: view.sheets.cancelNewAlbum()
        }
    }
    SheetSlot {
        id: moveTrackSlot
        wanted: view.moves.showMoveTrack && view.moves.trackToMoveFields !== undefined
        MoveTrackSheet {
            track: view.moves.trackToMoveFields ?? ({ title: "" })
            library: presenter.libraryStore
            selectedArtist: moveArtistText
            selectedAlbum: moveAlbumText
            visible: moveTrackSlot.wanted
            onSave: view.moves.saveMoveTrack()
            onCancel: view.moves.cancelMoveTrack()
        }
    }
    SheetSlot {
        id: batchMoveSlot
        wanted: view.moves.showBatchMoveDialog
        BatchMoveTracksSheet {
            trackCount: view.batch.selectedTrackCount
            library: presenter.libraryStore
            selectedArtist: moveArtistText
            selectedAlbum: moveAlbumText
            visible: batchMoveSlot.wanted
            onSave: view.moves.saveBatchMove()
            onCancel: view.moves.cancelBatchMove()
        }
    }
    SheetSlot {
        id: editArtistSlot
        wanted: view.sheets.showEditArtist && view.sheets.hasArtistToEdit
        EditArtistSheet {
            originalName: view.sheets.artistToEditName
            editedName: editedArtistText
            visible: editArtistSlot.wanted
            onSave: view.sheets.saveEditArtist()
            onCancel: view.sheets.cancelEditArtist()
        }
    }
    SheetSlot {
        id: editAlbumSlot
        wanted: view.sheets.showEditAlbum && view.sheets.hasAlbumToEdit
        EditAlbumSheet {
            artistName: view.sheets.albumToEditArtist
            originalAlbumName: view.sheets.albumToEditAlbum
            editedName: editedAlbumText
            visible: editAlbumSlot.wanted
            onSave: view.sheets.saveEditAlbum()
            onCancel: view.sheets.cancelEditAlbum()
        }
    }

    // Import Audio's open panel.
    FileChooserDialog {
        objectName: "importDialog"
        chooser: view.dialogs.importChooser
    }

    // Around the frame: the export dialog, the catalogue review, the export alert.
    // The dialog stays, exporting, until the run closes it.
    SheetSlot {
        id: exportSlot
        wanted: view.exports.showExportSheet
        ExportView {
            objectName: "exportSheet"
            presenter: view.exports.exportDialog
            visible: exportSlot.wanted
            onClosed: { view.exports.showExportSheet = false }
        }
    }
    SheetSlot {
        id: syncReviewSlot
        wanted: view.dialogs.showSyncReview
        SyncReviewSheet {
            publisherStore: view.publisherStore
            library: view.library
            backend: view.backend
            visible: syncReviewSlot.wanted
            // `presenter` here is the sheet's own.
            onClosed: { view.dialogs.showSyncReview = false }
        }
    }
    Dialog {
        id: exportAlert
        objectName: "exportAlert"
        title: qsTr("Export")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: view.exports.showExportAlert
        onClosed: { view.exports.showExportAlert = false }
        width: 420
        Label {
            width: parent.width
            text: view.exports.exportAlertMessage
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            // Its one button cancels: the alert only closes.
            Button {
                objectName: "exportAlertOK"
                text: qsTr("OK")
                onClicked: exportAlert.reject()
            }
        }
    }
    // A move or removal of files under way for 0.5 s: how far it is, and
    // Cancel once the whole looks longer than 2 s. It closes by itself.
    Dialog {
        id: fileProgress
        objectName: "fileProgress"
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: view.p.fileProgress.showFileProgress
        closePolicy: Popup.NoAutoClose
        width: 420
        RowLayout {
            width: parent.width
            spacing: 8
            BusyIndicator {
                running: fileProgress.visible
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
            }
            Label {
                objectName: "fileProgressText"
                Layout.fillWidth: true
                text: view.p.fileProgress.fileProgressText
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            visible: view.p.fileProgress.fileProgressCancellable
            Button {
                objectName: "fileProgressCancel"
                text: qsTr("Cancel")
                Accessible.name: qsTr("Cancel")
                onClicked: view.p.fileProgress.cancelFileWork()
            }
        }
    }
}

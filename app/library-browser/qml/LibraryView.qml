pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Library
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
                    presenter: presenter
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
                    LibraryPlaceholderLine {
                        objectName: "columnBrowserPlaceholder"
                        what: qsTr("The column browser")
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
                        rightMargin: 12
                        topMargin: 8
                        bottomMargin: 8
                        boundsBehavior: Flickable.StopAtBounds
                        model: presenter.tracks
                        reuseItems: true
                        // Rows are bound only for what is in view: at a fast scroll every
                        // buffered row is bound and thrown away unseen. Qt 6.4 places a jump
                        // (positionViewAtIndex) at the old origin when the buffer is narrower
                        // than the top margin, so the buffer is exactly that margin.
                        cacheBuffer: topMargin
                        ScrollBar.vertical: ScrollBar {}
                        delegate: LibraryTrackRow {
                            required property string trackId
                            width: list.width - list.leftMargin - list.rightMargin
                            onToggleSelection: presenter.toggleSelection(trackId)
                            onPlay: presenter.play(trackId)
                            onPause: presenter.pause()
                            onStop: presenter.stop()
                            onEdit: presenter.edit(trackId)
                            onExportAudio: presenter.exportTrack(trackId)
                            onCopy: presenter.duplicate(trackId)
                            onDeleteTrack: presenter.deleteTrack(trackId)
                            onRatingChange: (rating) => presenter.setRating(trackId, rating)
                            onAutoName: presenter.autoName(trackId)
                            onSendToStudio: presenter.sendToCreate(trackId)
                            onMoveTrack: presenter.moveTrack(trackId)
                            onOpenInStudio: presenter.openInStudio(trackId)
                            onSeparateIntoStems: presenter.separateIntoStems(trackId)
                        }
                        TapHandler {
                            // A click in the list gives the track area the keys.
                            onTapped: trackArea.forceActiveFocus()
                        }
                    }
                    LibraryNoMatchesView {
                        reason: presenter.noMatchesReason
                    }
                }
            }

            // The bottom toolbars, until they are built: shown with the ticks.
            LibraryPlaceholderLine {
                objectName: "bottomToolbars"
                visible: presenter.selectionMode
                Layout.fillWidth: true
                Layout.margins: 8
                what: qsTr("The batch toolbar")
            }
        }

        LibraryVolumeControlView {
            objectName: "volumeControl"
            player: view.player
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 20
            anchors.bottomMargin: 20
        }
    }

    // The sheets and alerts, until they are built: one dim line each, whose
    // closing clears the state that showed it.
    component PendingSheet: Popup {
        id: sheet
        required property string what
        signal dismissed()
        modal: true
        anchors.centerIn: Overlay.overlay
        padding: 20
        onClosed: sheet.dismissed()
        ColumnLayout {
            spacing: 12
            LibraryPlaceholderLine { what: sheet.what }
            Button {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }

    // The frame's eleven presentations, in their order.
    PendingSheet {
        objectName: "editSheet"
        what: qsTr("The track detail sheet")
        visible: presenter.showEditSheet
        onDismissed: { presenter.showEditSheet = false }
    }
    PendingSheet {
        objectName: "organizerSheet"
        what: qsTr("The library organisation sheet")
        visible: presenter.showArtistAlbumManager
        onDismissed: { presenter.showArtistAlbumManager = false }
    }
    PendingSheet {
        objectName: "newArtistSheet"
        what: qsTr("The new-artist sheet")
        visible: presenter.showNewArtist
        onDismissed: { presenter.showNewArtist = false }
    }
    PendingSheet {
        objectName: "batchDeleteAlert"
        what: qsTr("The delete-selected confirmation")
        visible: presenter.showBatchDeleteConfirmation
        onDismissed: { presenter.showBatchDeleteConfirmation = false }
    }
    PendingSheet {
        objectName: "deleteArtistAlert"
        what: qsTr("The delete-artist confirmation")
        visible: presenter.showDeleteArtistConfirmation
        onDismissed: { presenter.showDeleteArtistConfirmation = false }
    }
    PendingSheet {
        objectName: "deleteAlbumAlert"
        what: qsTr("The delete-album confirmation")
        visible: presenter.showDeleteAlbumConfirmation
        onDismissed: { presenter.showDeleteAlbumConfirmation = false }
    }
    PendingSheet {
        objectName: "newAlbumSheet"
        what: qsTr("The new-album sheet")
        visible: presenter.showNewAlbum
        onDismissed: { presenter.showNewAlbum = false }
    }
    PendingSheet {
        objectName: "moveSheet"
        what: qsTr("The move-track sheet")
        visible: presenter.showMoveTrack
        onDismissed: { presenter.showMoveTrack = false }
    }
    PendingSheet {
        objectName: "batchMoveSheet"
        what: qsTr("The batch move sheet")
        visible: presenter.showBatchMoveDialog
        onDismissed: { presenter.showBatchMoveDialog = false }
    }
    PendingSheet {
        objectName: "editArtistSheet"
        what: qsTr("The rename-artist sheet")
        visible: presenter.showEditArtist
        onDismissed: { presenter.showEditArtist = false }
    }
    PendingSheet {
        objectName: "editAlbumSheet"
        what: qsTr("The rename-album sheet")
        visible: presenter.showEditAlbum
        onDismissed: { presenter.showEditAlbum = false }
    }

    // Around the frame: the export dialog, the catalogue review, the export alert.
    PendingSheet {
        objectName: "exportSheet"
        what: qsTr("The export dialog")
        visible: presenter.showExportSheet
        onDismissed: { presenter.showExportSheet = false }
    }
    SyncReviewSheet {
        visible: presenter.showSyncReview
        onClosed: { presenter.showSyncReview = false }
    }
    Dialog {
        id: exportAlert
        objectName: "exportAlert"
        title: qsTr("Export")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: presenter.showExportAlert
        onClosed: { presenter.showExportAlert = false }
        width: 420
        Label {
            width: parent.width
            text: presenter.exportAlertMessage
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            // Its one button cancels: the alert only closes.
            Button {
                text: qsTr("OK")
                onClicked: exportAlert.reject()
            }
        }
    }
}

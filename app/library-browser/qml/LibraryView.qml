pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Library
import Velkor.Library.Dialogs
import Velkor.LibraryBrowser

// The Library tab: its own state over the application's stores, and the
// track area of the current mode. Up and Down move the current track.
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

    LibraryViewPresenter {
        id: presenter
        library: view.library
        player: view.player
        playbackQueue: view.playbackQueue
        backend: view.backend
        studioCoordinator: view.studioCoordinator
        publisherStore: view.publisherStore
    }

    Keys.onUpPressed: presenter.moveSelection(LibraryViewPresenter.Up)
    Keys.onDownPressed: presenter.moveSelection(LibraryViewPresenter.Down)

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
        LibraryPlaceholderLine {
            objectName: "albumGridPlaceholder"
            what: qsTr("The album grid")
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
                // A click in the list gives the tab the arrow keys.
                onTapped: view.forceActiveFocus()
            }
        }
        LibraryNoMatchesView {
            reason: presenter.noMatchesReason
        }
    }

    // The sheets the rows raise, until they are built: one dim line each.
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
    PendingSheet {
        objectName: "editSheet"
        what: qsTr("The track detail sheet")
        visible: presenter.showEditSheet
        onDismissed: { presenter.showEditSheet = false }
    }
    PendingSheet {
        objectName: "moveSheet"
        what: qsTr("The move-track sheet")
        visible: presenter.showMoveTrack
        onDismissed: { presenter.showMoveTrack = false }
    }
    PendingSheet {
        objectName: "exportSheet"
        what: qsTr("The export dialog")
        visible: presenter.showExportSheet
        onDismissed: { presenter.showExportSheet = false }
    }
}

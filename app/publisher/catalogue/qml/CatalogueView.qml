pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The Publisher tab's Catalogue section: the toolbar, then the empty state
// while the catalogue is empty, else the content of the view mode beside the
// detail panel; the edit sheet's place and the two unpublish confirmations. Everything it shows and does is the
// presenter's.
Item {
    id: view
    objectName: "catalogueView"
    // The application's publisher store, library store and back-end bridge.
    required property QtObject publisherStore
    required property QtObject libraryStore
    required property QtObject backend
    // The application's shared audio player (the rows' previews).
    property QtObject player: null
    readonly property CataloguePresenter presenter: p
    // Shown: visible in a window on screen.
    readonly property bool shown: view.visible && view.Window.window !== null
                                  && view.Window.window.visible

    CataloguePresenter {
        id: p
        store: view.publisherStore
        library: view.libraryStore
        backend: view.backend
        player: view.player
    }
    onShownChanged: p.shown = view.shown
    Component.onCompleted: p.shown = view.shown

    Connections {
        target: p
        function onSearchFocusRequested() { toolbar.focusSearch() }
        function onHasEditingCatalogueTrackChanged() {
            if (p.hasEditingCatalogueTrack) view.showEditSheet(); else view.dropEditSheet()
        }
        function onHasTrackToUnpublishChanged() {
            if (p.hasTrackToUnpublish) unpublishConfirmation.open(); else unpublishConfirmation.close()
        }
        function onShowBatchUnpublishConfirmChanged() {
            if (p.showBatchUnpublishConfirm) batchConfirmation.open(); else batchConfirmation.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CatalogueToolbar {
            id: toolbar
            presenter: p
            availableWidth: view.width - toolbar.Layout.leftMargin - toolbar.Layout.rightMargin
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.secondaryText
            opacity: 0.3
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // No tracks: the loading line while a load runs, else the invitation.
            ColumnLayout {
                objectName: "catalogueEmptyState"
                anchors.fill: parent
                visible: p.showsEmptyState
                spacing: 16
                Item { Layout.fillHeight: true }
                StudioIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "music.note.list"
                    color: Theme.secondaryText
                    size: 48
                    implicitWidth: 48
                    implicitHeight: 48
                }
                Label {
                    objectName: "catalogueLoading"
                    Layout.alignment: Qt.AlignHCenter
                    visible: p.showsLoading
                    text: "Loading catalogue..."
                    font.pixelSize: Theme.calloutPixelSize + 2
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "catalogueNoTracks"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !p.showsLoading
                    text: "No published tracks"
                    font.pixelSize: Theme.calloutPixelSize + 2
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "catalogueNoTracksHint"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 300
                    visible: !p.showsLoading
                    text: "Once you publish tracks, they'll appear here for management"
                    font.pixelSize: Theme.bodyPixelSize
                    color: Theme.secondaryText
                    opacity: 0.7
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    objectName: "loadCatalogue"
                    Layout.alignment: Qt.AlignHCenter
                    visible: !p.showsLoading
                    text: "Load Catalogue"
                    highlighted: true
                    Accessible.name: "Load Catalogue"
                    onClicked: p.loadCatalogue()
                }
                Item { Layout.fillHeight: true }
            }

            SplitView {
                objectName: "catalogueSplit"
                anchors.fill: parent
                visible: !p.showsEmptyState
                orientation: Qt.Horizontal

                StackLayout {
                    objectName: "catalogueContent"
                    SplitView.minimumWidth: 400
                    SplitView.fillWidth: true
                    currentIndex: p.viewMode
                    CatalogueList { presenter: p }
                    CatalogueGrid { presenter: p }
                    CatalogueAlbumView { presenter: p }
                    CatalogueStatsView { presenter: p }
                }
                Item {
                    objectName: "catalogueDetailPanel"
                    visible: p.showsDetailPanel
                    SplitView.minimumWidth: 280
                    SplitView.preferredWidth: 320
                    SplitView.maximumWidth: 400
                    CatalogueDetailPanel {
                        anchors.fill: parent
                        faces: p.detailFaces
                        onEdit: p.editTrack(p.detailFaces.trackId)
                        onOpenPage: p.openPageLink(p.detailFaces.trackId)
                        onCopyLink: p.copyPageLink(p.detailFaces.trackId)
                        onUnpublish: p.requestUnpublish(p.detailFaces.trackId)
                    }
                }
            }
        }
    }

    // The edit sheet's place. The sheet lives beside the metadata form it
    // embeds, above this module, so the host hands it in; one is made for each
    // track edited, and any closing of it clears the field.
    property Component editSheet: null
    property Dialog shownEditSheet: null
    function showEditSheet(): void {
        if (view.editSheet === null || view.shownEditSheet !== null) return
        view.shownEditSheet = view.editSheet.createObject(view, { catalogue: p, backend: view.backend })
        if (view.shownEditSheet === null) return
        view.shownEditSheet.closed.connect(p.closeEditSheet)
        view.shownEditSheet.open()
    }
    function dropEditSheet(): void {
        const sheet = view.shownEditSheet
        if (sheet === null) return
        view.shownEditSheet = null
        sheet.close()
        sheet.destroy()
    }

    Dialog {
        id: unpublishConfirmation
        objectName: "unpublishConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Unpublish Track"
        onClosed: p.cancelUnpublish()
        ColumnLayout {
            spacing: 16
            Label {
                objectName: "unpublishMessage"
                Layout.preferredWidth: 400
                text: p.unpublishMessage
                wrapMode: Text.Wrap
            }
            // Cancel, or any other closing, only clears the question.
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    objectName: "unpublishCancel"
                    text: "Cancel"
                    Accessible.name: "Cancel"
                    onClicked: unpublishConfirmation.close()
                }
                Button {
                    objectName: "unpublishConfirm"
                    text: "Unpublish"
                    Accessible.name: "Unpublish"
                    palette.buttonText: Theme.systemRed
                    onClicked: p.confirmUnpublish()
                }
            }
        }
    }

    Dialog {
        id: batchConfirmation
        objectName: "batchUnpublishConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: p.batchUnpublishTitle
        onClosed: p.showBatchUnpublishConfirm = false
        ColumnLayout {
            spacing: 16
            Label {
                objectName: "batchUnpublishMessage"
                Layout.preferredWidth: 400
                text: p.batchUnpublishMessage
                wrapMode: Text.Wrap
            }
            // Cancel, or any other closing, only clears the question.
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                Button {
                    objectName: "batchUnpublishCancel"
                    text: "Cancel"
                    Accessible.name: "Cancel"
                    onClicked: batchConfirmation.close()
                }
                Button {
                    objectName: "batchUnpublishConfirm"
                    text: "Unpublish All"
                    Accessible.name: "Unpublish All"
                    palette.buttonText: Theme.systemRed
                    onClicked: p.confirmBatchUnpublish()
                }
            }
        }
    }
}

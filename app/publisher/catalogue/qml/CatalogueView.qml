pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The Publisher tab's Catalogue section: the toolbar's place with the search
// field, then the empty state while the catalogue is empty, else the content
// of the view mode beside the detail panel's place; the edit sheet's place and
// the two unpublish confirmations. Everything it shows and does is the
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
        function onSearchFocusRequested() { searchField.forceActiveFocus() }
        function onHasEditingCatalogueTrackChanged() {
            if (p.hasEditingCatalogueTrack) editSheet.open(); else editSheet.close()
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

        // The toolbar's place: the search box, the rest to come.
        RowLayout {
            objectName: "catalogueToolbar"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12
            Rectangle {
                implicitWidth: 220
                implicitHeight: searchRow.implicitHeight + 8
                radius: 6
                color: palette.base
                border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                border.width: 1
                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 4
                    StudioIcon {
                        symbol: "magnifyingglass"
                        color: Theme.secondaryText
                        size: 12
                        implicitWidth: 12
                        implicitHeight: 12
                    }
                    TextField {
                        id: searchField
                        objectName: "catalogueSearch"
                        Layout.fillWidth: true
                        placeholderText: "Search catalogue..."
                        Accessible.name: "Search catalogue"
                        background: null
                        text: p.searchText
                        onTextEdited: p.searchText = searchField.text
                        onActiveFocusChanged: if (!searchField.activeFocus) p.isSearchFocused = false
                    }
                }
            }
            Label {
                objectName: "catalogueToolbarNotBuilt"
                Layout.fillWidth: true
                text: "The catalogue's filters and actions are not built yet."
                elide: Text.ElideRight
                opacity: 0.6
            }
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
                    NotBuiltLine {
                        anchors.fill: parent
                        text: "The detail panel for \"" + p.detailTitle + "\" is not built yet."
                    }
                }
            }
        }
    }

    // The edit sheet's place; saving goes to the store through the presenter.
    Popup {
        id: editSheet
        objectName: "catalogueEditSheet"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 20
        onClosed: p.closeEditSheet()
        ColumnLayout {
            spacing: 12
            Label {
                text: "Editing \"" + p.editingTitle + "\" is not built yet."
                opacity: 0.6
            }
            Button {
                objectName: "catalogueEditCancel"
                Layout.alignment: Qt.AlignRight
                text: "Cancel"
                Accessible.name: "Cancel"
                onClicked: editSheet.close()
            }
        }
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

    component NotBuiltLine: Item {
        id: line
        required property string text
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            width: Math.min(implicitWidth, line.width - 32)
            text: line.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            opacity: 0.6
        }
    }
}

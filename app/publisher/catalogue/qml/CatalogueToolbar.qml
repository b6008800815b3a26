pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The strip across the section's top: Refresh, the search box, the pickers,
// the lossless and view choices, selection mode and the load status; while
// ticked tracks are held in selection mode, a second row with the selection's
// buttons and the batch actions. Pickers that do not fit the row fold, last
// first, into the overflow panel. Everything it shows and does is the
// presenter's.
ColumnLayout {
    id: bar
    objectName: "catalogueToolbar"
    required property CataloguePresenter presenter
    spacing: 6

    function focusSearch() {
        searchField.forceActiveFocus()
    }

    // The pickers shown by the presenter's rules, in row order, with their widths.
    readonly property var shownPickers: {
        const out = []
        if (bar.presenter.showsArtistPicker) out.push("artist")
        if (bar.presenter.showsGenrePicker) out.push("genre")
        if (bar.presenter.showsAlbumPicker) out.push("album")
        out.push("sort")
        out.push("date")
        return out
    }
    readonly property var pickerWidths: ({ artist: 160, genre: 140, album: 160, sort: 100, date: 120 })
    // What the rest of row 1 takes, spacing included.
    readonly property real fixedWidth: refreshButton.implicitWidth + searchBox.implicitWidth
                                       + losslessToggle.implicitWidth + viewPicker.implicitWidth
                                       + selectionToggle.implicitWidth + statusItem.implicitWidth
                                       + 5 * firstRow.spacing
    // The width the toolbar has to fill (its margins taken off), where its place gives one.
    // The fold counts from it rather than from the row's own width, which the fold changes:
    // a row made wider than its place by the pickers it kept keeps them all, and the layout
    // would place it again and again.
    property real availableWidth: -1
    readonly property int keptCount: bar.presenter.keptPickers(
                                         (bar.availableWidth >= 0 ? bar.availableWidth
                                                                  : firstRow.width) - bar.fixedWidth,
                                         bar.shownPickers.map(k => bar.pickerWidths[k]),
                                         firstRow.spacing, overflowButton.implicitWidth)
    function inRow(key: string): bool {
        const at = bar.shownPickers.indexOf(key)
        return at >= 0 && at < bar.keptCount
    }
    function folded(key: string): bool {
        return bar.shownPickers.indexOf(key) >= bar.keptCount
    }

    RowLayout {
        id: firstRow
        Layout.fillWidth: true
        spacing: 12

        IconButton {
            id: refreshButton
            objectName: "catalogueRefresh"
            text: "Refresh"
            symbol: "arrow.clockwise"
            help: "Refresh catalogue from server"
            enabled: bar.presenter.refreshEnabled
            onClicked: bar.presenter.refresh()
        }

        // The search box: icon, borderless field, and the clear button while there is text.
        Rectangle {
            id: searchBox
            implicitWidth: 220
            Layout.maximumWidth: 220
            implicitHeight: searchRow.implicitHeight + 8
            radius: 6
            color: searchBox.palette.base
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
            border.width: 1
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                anchors.topMargin: 4
                anchors.bottomMargin: 4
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
                    topPadding: 2
                    bottomPadding: 2
                    text: bar.presenter.searchText
                    onTextEdited: bar.presenter.searchText = searchField.text
                    onActiveFocusChanged: if (!searchField.activeFocus) bar.presenter.isSearchFocused = false
                }
                ToolButton {
                    id: clearButton
                    objectName: "catalogueClearSearch"
                    visible: bar.presenter.searchText.length > 0
                    flat: true
                    padding: 0
                    implicitWidth: 16
                    implicitHeight: 16
                    background: null
                    Accessible.name: "Clear search"
                    contentItem: StudioIcon {
                        symbol: "xmark.circle.fill"
                        color: Theme.secondaryText
                        size: 12
                    }
                    onClicked: bar.presenter.clearSearch()
                }
            }
        }

        Picker {
            objectName: "catalogueArtistPicker"
            visible: bar.inRow("artist")
            title: "Artist"
            help: "Filter catalogue by artist profile"
            maxWidth: 160
            entries: bar.presenter.artistEntries
            chosen: bar.presenter.artistIndex
            onPicked: index => bar.presenter.pickArtist(index)
        }
        Picker {
            objectName: "catalogueGenrePicker"
            visible: bar.inRow("genre")
            title: "Genre"
            help: "Filter catalogue by genre"
            maxWidth: 140
            entries: bar.presenter.genreEntries
            chosen: bar.presenter.genreIndex
            onPicked: index => bar.presenter.pickGenre(index)
        }
        Picker {
            objectName: "catalogueAlbumPicker"
            visible: bar.inRow("album")
            title: "Album"
            help: "Filter catalogue by album"
            maxWidth: 160
            entries: bar.presenter.albumEntries
            chosen: bar.presenter.albumIndex
            onPicked: index => bar.presenter.pickAlbum(index)
        }
        Picker {
            objectName: "catalogueSortPicker"
            visible: bar.inRow("sort")
            title: "Sort"
            help: "Sort catalogue tracks"
            maxWidth: 100
            entries: bar.presenter.sortEntries
            chosen: bar.presenter.catalogueSortOrder
            onPicked: index => bar.presenter.pickSortOrder(index)
        }
        Picker {
            objectName: "catalogueDatePicker"
            visible: bar.inRow("date")
            title: "Date"
            help: "Filter by publish date range"
            maxWidth: 120
            entries: bar.presenter.dateEntries
            chosen: bar.presenter.dateRangeFilter
            onPicked: index => bar.presenter.pickDateRange(index)
        }
        ToolButton {
            id: overflowButton
            objectName: "catalogueMoreFilters"
            visible: bar.keptCount < bar.shownPickers.length
            implicitWidth: 30
            Accessible.name: "More filters"
            Accessible.role: Accessible.ButtonMenu
            contentItem: StudioIcon {
                symbol: "ellipsis.circle"
                color: overflowButton.palette.buttonText
                size: 14
            }
            onClicked: overflowPanel.visible ? overflowPanel.close() : overflowPanel.open()

            // The folded pickers, the same choices as in the row.
            Popup {
                id: overflowPanel
                objectName: "catalogueOverflow"
                y: overflowButton.height
                padding: 10
                ColumnLayout {
                    spacing: 8
                    FoldedPicker {
                        key: "artist"
                        title: "Artist"
                        help: "Filter catalogue by artist profile"
                        maxWidth: 160
                        entries: bar.presenter.artistEntries
                        chosen: bar.presenter.artistIndex
                        onPicked: index => bar.presenter.pickArtist(index)
                    }
                    FoldedPicker {
                        key: "genre"
                        title: "Genre"
                        help: "Filter catalogue by genre"
                        maxWidth: 140
                        entries: bar.presenter.genreEntries
                        chosen: bar.presenter.genreIndex
                        onPicked: index => bar.presenter.pickGenre(index)
                    }
                    FoldedPicker {
                        key: "album"
                        title: "Album"
                        help: "Filter catalogue by album"
                        maxWidth: 160
                        entries: bar.presenter.albumEntries
                        chosen: bar.presenter.albumIndex
                        onPicked: index => bar.presenter.pickAlbum(index)
                    }
                    FoldedPicker {
                        key: "sort"
                        title: "Sort"
                        help: "Sort catalogue tracks"
                        maxWidth: 100
                        entries: bar.presenter.sortEntries
                        chosen: bar.presenter.catalogueSortOrder
                        onPicked: index => bar.presenter.pickSortOrder(index)
                    }
                    FoldedPicker {
                        key: "date"
                        title: "Date"
                        help: "Filter by publish date range"
                        maxWidth: 120
                        entries: bar.presenter.dateEntries
                        chosen: bar.presenter.dateRangeFilter
                        onPicked: index => bar.presenter.pickDateRange(index)
                    }
                }
            }
        }

        ToolButton {
            id: losslessToggle
            objectName: "catalogueLossless"
            checkable: true
            checked: bar.presenter.losslessOnly
            onToggled: bar.presenter.losslessOnly = losslessToggle.checked
            readonly property string help: "Show only tracks with lossless audio"
            Accessible.name: "Lossless only"
            ToolTip.visible: losslessToggle.hovered
            ToolTip.text: losslessToggle.help
            contentItem: StudioIcon {
                symbol: "waveform"
                color: losslessToggle.checked ? Theme.systemBlue : losslessToggle.palette.buttonText
                size: 14
            }
        }

        // The view picker: one icon a mode, one of them on.
        Row {
            id: viewPicker
            objectName: "catalogueViewPicker"
            Accessible.role: Accessible.PageTabList
            Accessible.name: "View"
            Repeater {
                model: bar.presenter.viewSymbols
                delegate: ToolButton {
                    id: viewButton
                    required property int index
                    required property string modelData
                    objectName: "catalogueView_" + viewButton.index
                    width: 40
                    checkable: true
                    autoExclusive: true
                    checked: bar.presenter.viewMode === viewButton.index
                    onClicked: bar.presenter.pickViewMode(viewButton.index)
                    readonly property string help: "Switch between list, grid, album, and stats views"
                    Accessible.name: bar.presenter.viewEntries[viewButton.index]
                    ToolTip.visible: viewButton.hovered
                    ToolTip.text: viewButton.help
                    contentItem: StudioIcon {
                        symbol: viewButton.modelData
                        color: viewButton.checked ? Theme.systemBlue : viewButton.palette.buttonText
                        size: 14
                    }
                }
            }
        }

        Item { Layout.fillWidth: true }

        ToolButton {
            id: selectionToggle
            objectName: "catalogueSelectionMode"
            checkable: true
            checked: bar.presenter.selectionMode
            onToggled: bar.presenter.selectionMode = selectionToggle.checked
            readonly property string help: "Toggle selection mode for batch operations"
            Accessible.name: "Selection mode"
            // The toggle's value: the desktop reads it from the description.
            Accessible.description: selectionToggle.checked ? "On" : "Off"
            ToolTip.visible: selectionToggle.hovered
            ToolTip.text: selectionToggle.help
            contentItem: StudioIcon {
                symbol: "checkmark.circle"
                color: selectionToggle.checked ? Theme.systemBlue : selectionToggle.palette.buttonText
                size: 14
            }
        }

        // The load status, by the store's state.
        RowLayout {
            id: statusItem
            objectName: "catalogueLoadStatus"
            spacing: 4
            Layout.maximumWidth: 260
            BusyIndicator {
                objectName: "catalogueLoadSpinner"
                visible: bar.presenter.loadStatus.spinner
                running: bar.presenter.loadStatus.spinner
                implicitWidth: 16
                implicitHeight: 16
                padding: 0
            }
            StudioIcon {
                objectName: "catalogueLoadWarning"
                visible: bar.presenter.loadStatus.symbol.length > 0
                symbol: bar.presenter.loadStatus.symbol.length > 0 ? bar.presenter.loadStatus.symbol
                                                                   : "exclamationmark.triangle"
                color: Theme.systemRed
                size: 12
                implicitWidth: 12
                implicitHeight: 12
            }
            Label {
                id: statusText
                objectName: "catalogueLoadStatusText"
                Layout.fillWidth: true
                text: bar.presenter.loadStatus.text
                font.pixelSize: Theme.captionPixelSize
                color: bar.presenter.loadStatus.colourRole === "red" ? Theme.systemRed
                                                                     : Theme.secondaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: statusText.text
            }
        }
    }

    // The selection's row: its count, the selection's buttons and the batch actions.
    RowLayout {
        objectName: "catalogueSelectionRow"
        visible: bar.presenter.showsSelectionRow
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        spacing: 12
        Label {
            objectName: "catalogueSelectionCount"
            text: bar.presenter.selectionCountText
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.Medium
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.presenter.selectionCountText
        }
        IconButton {
            objectName: "catalogueSelectAll"
            text: "Select All"
            help: "Select all visible tracks"
            small: true
            onClicked: bar.presenter.selectAll()
        }
        IconButton {
            objectName: "catalogueDeselectAll"
            text: "Deselect All"
            help: "Deselect all tracks"
            small: true
            onClicked: bar.presenter.deselectAll()
        }
        Item { Layout.fillWidth: true }
        IconButton {
            objectName: "catalogueImportSelected"
            text: "Import Selected"
            symbol: "arrow.down.circle"
            help: "Import selected tracks to library"
            small: true
            onClicked: bar.presenter.importSelected()
        }
        IconButton {
            objectName: "catalogueUnpublishSelected"
            text: "Unpublish Selected"
            symbol: "trash"
            help: "Unpublish selected tracks"
            small: true
            tint: Theme.systemRed
            onClicked: bar.presenter.requestBatchUnpublish()
        }
    }

    // A button of its text with an optional symbol before it, its help as a tooltip.
    component IconButton: Button {
        id: button
        property string symbol: ""
        property string help: ""
        property bool small: false
        property color tint: button.palette.buttonText
        Accessible.name: button.text
        ToolTip.visible: button.hovered && button.help.length > 0
        ToolTip.text: button.help
        font.pixelSize: button.small ? Theme.captionPixelSize + 1 : Theme.bodyPixelSize
        topPadding: button.small ? 3 : 6
        bottomPadding: button.small ? 3 : 6
        contentItem: RowLayout {
            spacing: 5
            StudioIcon {
                visible: button.symbol.length > 0
                symbol: button.symbol.length > 0 ? button.symbol : "circle"
                color: button.tint
                opacity: button.enabled ? 1 : 0.4
                size: button.small ? 11 : 13
                implicitWidth: button.small ? 11 : 13
                implicitHeight: button.small ? 11 : 13
            }
            Text {
                text: button.text
                font: button.font
                color: button.tint
                opacity: button.enabled ? 1 : 0.4
            }
        }
    }

    // A pop-up picker of texts at its width, its title its accessible name.
    component Picker: ComboBox {
        id: picker
        required property string title
        required property string help
        required property real maxWidth
        required property var entries
        required property int chosen
        signal picked(int index)
        Layout.preferredWidth: picker.maxWidth
        Layout.maximumWidth: picker.maxWidth
        implicitWidth: picker.maxWidth
        model: picker.entries
        currentIndex: picker.chosen
        onActivated: index => picker.picked(index)
        Accessible.name: picker.title
        ToolTip.visible: picker.hovered && !picker.popup.visible
        ToolTip.text: picker.help
    }

    // A folded picker in the overflow panel, under its title.
    component FoldedPicker: ColumnLayout {
        id: folded
        required property string key
        required property string title
        required property string help
        required property real maxWidth
        required property var entries
        required property int chosen
        signal picked(int index)
        visible: bar.folded(folded.key) && bar.shownPickers.indexOf(folded.key) >= 0
        spacing: 2
        Label {
            text: folded.title
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
        Picker {
            objectName: "catalogueFolded_" + folded.key
            title: folded.title
            help: folded.help
            maxWidth: folded.maxWidth
            entries: folded.entries
            chosen: folded.chosen
            onPicked: index => folded.picked(index)
        }
    }
}

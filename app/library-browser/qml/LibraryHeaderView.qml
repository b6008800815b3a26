pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.LibraryBrowser

// The top of the Library tab: the title with the count and the library-wide
// actions, the search row, and the sort and filter row. It keeps nothing of
// its own: every control reads or writes its presenter's state or calls one
// of its presenter's operations. Where the sort and filter row is too narrow, Manage
// Library and then Auto-Organize fold into its "More" menu.
ColumnLayout {
    id: header
    objectName: "libraryHeader"
    spacing: 0

    // Its own presenter, which also carries the tab's state the bar shows.
    required property LibraryHeaderPresenter presenter
    readonly property int inset: 16
    onVisibleChanged: filterRow.refold()

    // A bordered button with a symbol and a title, its help as a tooltip.
    component HeaderButton: Button {
        id: button
        property string symbol
        property string help
        focusPolicy: Qt.TabFocus
        ToolTip.visible: button.help !== "" && button.hovered
        ToolTip.delay: 600
        ToolTip.text: button.help
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                visible: button.symbol !== ""
                symbol: button.symbol
                size: 14
                color: button.highlighted ? button.palette.highlightedText : button.palette.buttonText
                opacity: button.enabled ? 1 : 0.4
            }
            Label {
                text: button.text
                color: button.highlighted ? button.palette.highlightedText : button.palette.buttonText
                opacity: button.enabled ? 1 : 0.4
            }
        }
    }
    component Divider: Rectangle {
        implicitWidth: 1
        implicitHeight: 20
        color: header.palette.mid
    }
    // One segment of a segmented picker: one choice of several, so a radio
    // button without its dot (a checkable button reads as a check box).
    component Segment: RadioButton {
        id: segment
        property string symbol
        indicator: Item {}
        focusPolicy: Qt.TabFocus
        leftPadding: 3
        rightPadding: 3
        font.pixelSize: 12
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        contentItem: RowLayout {
            spacing: 3
            Item { Layout.fillWidth: true }
            StudioIcon {
                visible: segment.symbol !== ""
                symbol: segment.symbol
                size: 12
                color: segment.checked ? segment.palette.highlightedText : segment.palette.buttonText
            }
            Label {
                text: segment.text
                font: segment.font
                elide: Text.ElideRight
                Layout.maximumWidth: segment.availableWidth - (segment.symbol !== "" ? 16 : 0)
                color: segment.checked ? segment.palette.highlightedText : segment.palette.buttonText
            }
            Item { Layout.fillWidth: true }
        }
        background: Rectangle {
            color: segment.checked ? segment.palette.highlight : segment.palette.button
            border.color: segment.palette.mid
            radius: 4
        }
    }

    // ---- the title row ----
    RowLayout {
        objectName: "titleRow"
        Layout.fillWidth: true
        Layout.margins: header.inset
        spacing: 8

        ColumnLayout {
            spacing: 4
            Label {
                objectName: "libraryTitle"
                text: qsTr("Library")
                font.pixelSize: 19
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "headerCount"
                text: header.presenter.headerCountText
                font.pixelSize: 11
                color: header.palette.placeholderText
            }
        }
        Item { Layout.fillWidth: true }
        HeaderButton {
            objectName: "playAllButton"
            text: qsTr("Play All")
            symbol: "play.fill"
            help: qsTr("Play all visible tracks")
            enabled: header.presenter.canPlayAll
            onClicked: header.presenter.playAll()
        }
        HeaderButton {
            objectName: "shuffleButton"
            text: qsTr("Shuffle")
            symbol: "shuffle"
            help: qsTr("Shuffle all visible tracks")
            enabled: header.presenter.canPlayAll
            onClicked: header.presenter.shuffleAll()
        }
        Divider {}
        HeaderButton {
            id: libraryMenuButton
            objectName: "libraryMenuButton"
            text: qsTr("Library")
            symbol: "plus.circle.fill"
            help: qsTr("Create artists, albums, and manage library")
            onClicked: libraryMenu.open()
            Menu {
                id: libraryMenu
                objectName: "libraryMenu"
                y: libraryMenuButton.height
                MenuItem {
                    objectName: "newArtistItem"
                    text: qsTr("New Artist")
                    onTriggered: header.presenter.newArtist()
                }
                MenuItem {
                    objectName: "newAlbumItem"
                    text: qsTr("New Album")
                    onTriggered: header.presenter.newAlbum()
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "browseArtistsItem"
                    // A lone "&" would mark a shortcut letter, not show.
                    text: qsTr("Browse Artists && Albums")
                    Accessible.name: qsTr("Browse Artists & Albums")
                    onTriggered: header.presenter.manageArtistsAndAlbums()
                }
            }
        }
        HeaderButton {
            objectName: "syncButton"
            visible: header.presenter.showSync
            text: qsTr("Sync")
            symbol: "arrow.triangle.2.circlepath.icloud"
            help: header.presenter.syncHelp
            onClicked: header.presenter.sync()
        }
        HeaderButton {
            objectName: "selectButton"
            visible: !header.presenter.selectionMode
            text: qsTr("Select")
            symbol: "checkmark.circle"
            help: qsTr("Select multiple tracks for batch operations")
            onClicked: header.presenter.beginSelecting()
        }
        HeaderButton {
            objectName: "doneButton"
            visible: header.presenter.selectionMode
            highlighted: true
            text: qsTr("Done")
            symbol: "checkmark.circle"
            help: qsTr("Exit selection mode")
            onClicked: header.presenter.endSelecting()
        }
        Divider {}
        HeaderButton {
            objectName: "refreshButton"
            text: qsTr("Refresh")
            symbol: "arrow.clockwise"
            help: qsTr("Scan for new audio files")
            onClicked: header.presenter.rescanLibrary()
        }
        RowLayout {
            objectName: "viewModePicker"
            Layout.preferredWidth: 210
            Layout.maximumWidth: 210
            spacing: 0
            ToolTip.visible: modeHover.hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Switch between flat list, hierarchical folder, and album grid view")
            HoverHandler { id: modeHover }
            ButtonGroup { id: modeGroup }
            Segment {
                objectName: "listModeButton"
                text: qsTr("List")
                symbol: "list.bullet"
                ButtonGroup.group: modeGroup
                checked: header.presenter.viewMode === LibraryViewPresenter.Flat
                onClicked: header.presenter.viewMode = LibraryViewPresenter.Flat
            }
            Segment {
                objectName: "foldersModeButton"
                text: qsTr("Folders")
                symbol: "folder"
                ButtonGroup.group: modeGroup
                checked: header.presenter.viewMode === LibraryViewPresenter.Hierarchical
                onClicked: header.presenter.viewMode = LibraryViewPresenter.Hierarchical
            }
            Segment {
                objectName: "gridModeButton"
                text: qsTr("Grid")
                symbol: "square.grid.2x2"
                ButtonGroup.group: modeGroup
                checked: header.presenter.viewMode === LibraryViewPresenter.Grid
                onClicked: header.presenter.viewMode = LibraryViewPresenter.Grid
            }
        }
    }

    // ---- the search row ----
    Rectangle {
        objectName: "searchRow"
        Layout.fillWidth: true
        Layout.leftMargin: header.inset
        Layout.rightMargin: header.inset
        implicitHeight: searchLine.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.1)
        RowLayout {
            id: searchLine
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            StudioIcon {
                symbol: "magnifyingglass"
                size: 14
                color: header.palette.placeholderText
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: qsTr("Search tracks...")
                background: null
                padding: 0
                text: header.presenter.searchText
                onTextEdited: header.presenter.searchText = searchField.text
                onActiveFocusChanged: header.presenter.isSearchFocused = searchField.activeFocus
                ToolTip.visible: searchField.hovered
                ToolTip.delay: 600
                ToolTip.text: qsTr("Search by title, artist, album, or genre")
                Accessible.name: qsTr("Search tracks")
            }
            Button {
                objectName: "searchClearButton"
                visible: header.presenter.showSearchClear
                flat: true
                focusPolicy: Qt.NoFocus
                padding: 2
                text: qsTr("Clear search")
                contentItem: StudioIcon {
                    symbol: "xmark.circle.fill"
                    size: 14
                    color: header.palette.placeholderText
                }
                background: null
                onClicked: header.presenter.searchText = ""
            }
        }
        Connections {
            target: header.presenter
            function onIsSearchFocusedChanged() {
                if (header.presenter.isSearchFocused && !searchField.activeFocus)
                    searchField.forceActiveFocus()
            }
        }
    }

    // ---- the sort and filter row ----
    RowLayout {
        id: filterRow
        objectName: "filterRow"
        Layout.fillWidth: true
        Layout.leftMargin: header.inset
        Layout.rightMargin: header.inset
        Layout.topMargin: 8
        Layout.bottomMargin: 12
        spacing: 12

        // What the row needs with everything shown, and what folds.
        readonly property real needed: sortLabel.implicitWidth + sortBox.Layout.preferredWidth
            + 1 + filterLabel.implicitWidth + filterPicker.Layout.preferredWidth
            + (ratingBox.visible ? ratingBox.Layout.preferredWidth + 12 : 0)
            + (valueBox.visible ? valueBox.Layout.preferredWidth + 12 : 0)
            + manageButton.implicitWidth + organizeButton.implicitWidth
            + exportButton.implicitWidth + (clearButton.visible ? clearButton.implicitWidth + 12 : 0)
            + 12 * 8
        // Measured against the header's own width, never the row's: the row
        // lays itself out after its children's visibility is known.
        readonly property real room: header.width - 2 * header.inset
        readonly property bool foldsManage: header.width > 0 && needed > room
        readonly property bool foldsOrganize:
            header.width > 0 && needed - manageButton.implicitWidth + moreButton.implicitWidth > room
        // Changed only while the header is shown: Qt 6.4's layout does not
        // place again a child whose visibility changed while it was hidden,
        // so buttons shown as a hidden tab took the window's width kept the
        // places of the narrower row.
        property bool foldManage: false
        property bool foldOrganize: false
        function refold() {
            if (!header.visible) return
            filterRow.foldManage = filterRow.foldsManage
            filterRow.foldOrganize = filterRow.foldsOrganize
        }
        onFoldsManageChanged: filterRow.refold()
        onFoldsOrganizeChanged: filterRow.refold()
        Component.onCompleted: filterRow.refold()

        Label {
            id: sortLabel
            text: qsTr("Sort:")
            color: header.palette.placeholderText
        }
        ComboBox {
            id: sortBox
            objectName: "sortPicker"
            Layout.preferredWidth: 180
            model: header.presenter.sortOptions
            currentIndex: header.presenter.sortIndex
            onActivated: (index) => header.presenter.chooseSort(index)
            ToolTip.visible: sortBox.hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Sort tracks by different criteria")
            Accessible.name: qsTr("Sort")
        }
        Divider {}
        Label {
            id: filterLabel
            text: qsTr("Filter:")
            color: header.palette.placeholderText
        }
        RowLayout {
            id: filterPicker
            objectName: "filterPicker"
            Layout.preferredWidth: 300
            Layout.maximumWidth: 300
            spacing: 0
            ToolTip.visible: filterHover.hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("Filter tracks by category")
            HoverHandler { id: filterHover }
            ButtonGroup { id: filterGroup }
            Repeater {
                model: header.presenter.filterTypes
                Segment {
                    required property string modelData
                    objectName: "filter " + modelData
                    text: modelData
                    font.pixelSize: 11
                    ButtonGroup.group: filterGroup
                    checked: header.presenter.filterType === modelData
                    onClicked: header.presenter.filterType = modelData
                }
            }
        }
        ComboBox {
            id: ratingBox
            objectName: "ratingPicker"
            visible: header.presenter.secondPicker === LibraryHeaderPresenter.RatingPicker
            Layout.preferredWidth: 180
            model: header.presenter.ratingFilters
            currentIndex: header.presenter.ratingIndex
            onActivated: (index) => header.presenter.chooseRating(index)
            Accessible.name: qsTr("Rating")
        }
        ComboBox {
            id: valueBox
            objectName: "valuePicker"
            visible: header.presenter.secondPicker === LibraryHeaderPresenter.ValuePicker
            Layout.preferredWidth: 200
            model: header.presenter.valuePickerItems
            currentIndex: header.presenter.valuePickerIndex
            onActivated: (index) => header.presenter.chooseFilterValue(index)
            Accessible.name: qsTr("Filter value")
        }
        Item { Layout.fillWidth: true }
        HeaderButton {
            id: manageButton
            objectName: "manageLibraryButton"
            visible: !filterRow.foldManage
            text: qsTr("Manage Library")
            symbol: "folder.badge.gearshape"
            help: qsTr("View and organize library folder structure")
            onClicked: header.presenter.manageArtistsAndAlbums()
        }
        HeaderButton {
            id: organizeButton
            objectName: "autoOrganizeButton"
            visible: !filterRow.foldOrganize
            highlighted: true
            text: qsTr("Auto-Organize")
            symbol: "arrow.up.arrow.down.circle"
            help: qsTr("Automatically organize all tracks into Artist/Album folders")
            onClicked: header.presenter.autoOrganize()
        }
        HeaderButton {
            id: moreButton
            objectName: "moreButton"
            visible: filterRow.foldManage
            text: qsTr("More")
            symbol: "ellipsis.circle"
            help: qsTr("More library actions")
            onClicked: moreMenu.open()
            Menu {
                id: moreMenu
                objectName: "moreMenu"
                y: moreButton.height
                MenuItem {
                    objectName: "manageLibraryItem"
                    text: qsTr("Manage Library")
                    onTriggered: header.presenter.manageArtistsAndAlbums()
                }
                MenuItem {
                    objectName: "autoOrganizeItem"
                    // Sized from the condition, not from `visible`: that reads false while the
                    // menu is closed, and the entries below stay where that height put them.
                    readonly property bool wanted: filterRow.foldOrganize
                    visible: wanted
                    height: wanted ? implicitHeight : 0
                    text: qsTr("Auto-Organize")
                    onTriggered: header.presenter.autoOrganize()
                }
            }
        }
        HeaderButton {
            id: exportButton
            objectName: "exportButton"
            text: qsTr("Export")
            symbol: "square.and.arrow.up"
            help: qsTr("Export selected or current tracks")
            enabled: header.presenter.canExport
            onClicked: header.presenter.exportFromHeader()
        }
        HeaderButton {
            id: clearButton
            objectName: "clearFilterButton"
            visible: header.presenter.showClear
            text: qsTr("Clear")
            onClicked: header.presenter.clearFilter()
        }
    }
}

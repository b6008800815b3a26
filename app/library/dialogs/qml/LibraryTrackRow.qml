pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Foundation

// One track of the Library tab's list: the tick in selection mode, the
// artwork with its playing badge and busy overlay, title, artist and album,
// tempo and key chips, length, date with the "Published" badge, the stars,
// play or pause and stop, and the "more" menu. It keeps no data and does no
// library work: each control fires the signal its parent handles, or hands
// its tab one of the tab's track commands by name. Dragging it offers the id
// as text and the audio file, which a file manager takes.
ItemDelegate {
    id: row
    objectName: "libraryTrackRow"

    // The browser's track map: the record under "record" (see
    // `rowTrackMap`), with the list's own texts ("id", "title", …).
    required property var track
    required property bool isSelected
    required property bool isPlaying
    required property bool selectionMode
    required property bool isChecked
    required property bool isPublished
    // The published record's popover values (`rowPublishedTrackMap`), or null.
    required property var publishedTrack
    required property bool isAnalyzing
    // The library whose folders hold the files; none: the process's data folder.
    property QtObject library
    property bool showPublishPopover: false

    signal toggleSelection()
    signal play()
    signal pause()
    signal stop()
    signal edit()
    // `export` and `delete` are reserved words in QML.
    signal exportAudio()
    signal copy()
    signal deleteTrack()
    signal ratingChange(int rating)
    signal autoName()
    signal sendToStudio()
    signal moveTrack()
    signal openInStudio()
    signal separateIntoStems()
    // One of the tab's track commands ("AnalyzeWithEngineer", "PublishTrack",
    // …) for this row's track.
    signal command(string name)

    readonly property LibraryTrackRowPresenter faces: LibraryTrackRowPresenter {
        track: row.track
        isPublished: row.isPublished
        publishedTrack: row.publishedTrack
        library: row.library
    }
    readonly property color secondary: Theme.secondaryText

    // What a chosen menu entry does: one signal, or one command by name.
    function act(entry: var) {
        if (entry.notification !== "") {
            row.command(entry.notification)
            return
        }
        switch (entry.action) {
        case "edit": row.edit(); break
        case "openInStudio": row.openInStudio(); break
        case "separateIntoStems": row.separateIntoStems(); break
        case "sendToStudio": row.sendToStudio(); break
        case "moveTrack": row.moveTrack(); break
        case "autoName": row.autoName(); break
        case "copy": row.copy(); break
        case "exportAudio": row.exportAudio(); break
        case "reveal": row.faces.revealAudioFile(); break
        case "deleteTrack": row.deleteTrack(); break
        }
    }

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 8
    leftPadding: 10
    rightPadding: 10
    // An item delegate, so that the row reads as a list item: this Qt's
    // Control reads as a filler whatever role it is given. Its press does
    // what a click on the row does; the pointer goes through the handlers.
    Accessible.role: Accessible.ListItem
    Accessible.onPressAction: row.edit()
    Accessible.name: row.faces.title

    // The rows draw their own content (below); the style's label for the
    // delegate's text, or any stand-in, would be one more item a row,
    // showing nothing.
    contentItem: null

    // Opaque, so the software renderer redraws one rectangle a row when the
    // list scrolls rather than every glyph's and icon's own.
    background: Rectangle {
        color: row.palette.window
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: row.isSelected ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                                            row.palette.highlight.b, 0.18)
                 : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.10) : "transparent"
        }
    }

    Drag.active: dragHandler.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": row.faces.idText, "text/uri-list": row.faces.audioFileUri })

    DragHandler {
        id: dragHandler
        target: null
    }
    // Two clicks the buttons do not take edit, in selection mode too; only
    // the tick box ticks.
    TapHandler {
        onDoubleTapped: row.edit()
    }

    implicitWidth: content.implicitWidth + row.leftPadding + row.rightPadding
    // Every row is as high as one with a two-line title, so that a long list
    // of rows has one height and a jump to a row lands where it is asked.
    implicitHeight: content.implicitHeight - title.implicitHeight
                    + Math.ceil(titleMetrics.lineSpacing * 2) + row.topPadding + row.bottomPadding

    FontMetrics {
        id: titleMetrics
        font: title.font
    }
    FontMetrics {
        id: captionMetrics
        font.pixelSize: Theme.captionPixelSize + 1
    }

    // A plain child rather than the control's deferred content item: the
    // badge and its popover inside are named.
    RowLayout {
        id: content
        x: row.leftPadding
        y: row.topPadding
        width: row.availableWidth
        height: row.availableHeight
        spacing: 10

        // The tick is made the first time selection mode begins: most rows
        // are never ticked and build none.
        Item {
            id: tickSlot
            visible: row.selectionMode
            implicitWidth: tickSlot.tick ? tickSlot.tick.implicitWidth : 0
            implicitHeight: tickSlot.tick ? tickSlot.tick.implicitHeight : 0
            Layout.alignment: Qt.AlignVCenter
            readonly property bool wanted: row.selectionMode
            property Item tick: null
            onWantedChanged: tickSlot.make()
            Component.onCompleted: tickSlot.make()
            function make() {
                if (tickSlot.wanted && !tickSlot.tick)
                    tickSlot.tick = tickButton.createObject(tickSlot) as Item
            }
        }

        Item {
            objectName: "artwork"
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            Layout.alignment: Qt.AlignVCenter
            // The soft shadow: a faint rounded square one point lower.
            Rectangle {
                x: 0
                y: 1
                width: 56
                height: 56
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.15)
            }
            TrackArtworkSquare {
                objectName: "artworkSquare"
                width: 56
                height: 56
                radius: 8
                seed: row.faces.idText
                imagePath: row.faces.artworkPath
            }
            Rectangle {
                objectName: "playingBadge"
                visible: row.isPlaying
                x: 56 - width + 4
                y: 56 - height + 4
                width: 16
                height: 16
                radius: 8
                color: Theme.systemGreen
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: "waveform"
                    size: 10
                    color: "white"
                }
            }
            // Over everything, the badge included, while The Engineer analyses.
            Rectangle {
                id: overlay
                objectName: "analyzingOverlay"
                visible: row.isAnalyzing
                z: 2
                x: 0
                y: 0
                width: 60
                height: 60
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.4)
                // The spinner is made the first time it shows: most rows are
                // never analysed and build none.
                readonly property bool wanted: row.isAnalyzing
                property Item spinner: null
                onWantedChanged: overlay.make()
                Component.onCompleted: overlay.make()
                function make() {
                    if (overlay.wanted && !overlay.spinner)
                        overlay.spinner = spinnerComponent.createObject(overlay) as Item
                }
                Component {
                    id: spinnerComponent
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        running: row.isAnalyzing
                        palette.dark: "white"
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 8

            // Texts, not Labels: a Label costs a row's making a control's
            // font, palette and locale inheritance each. They read as a Label
            // reads to assistive technology, and, as a hidden Label, not at
            // all while hidden.
            Text {
                id: title
                objectName: "titleLabel"
                Accessible.role: Accessible.StaticText
                Accessible.name: title.text
                Accessible.ignored: !title.visible
                Layout.fillWidth: true
                text: row.faces.title
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyPixelSize + 1
                font.weight: Font.DemiBold
                color: row.isSelected ? row.palette.highlight : row.palette.windowText
            }
            // The line's place is kept when it is absent: rows keep one height.
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.ceil(captionMetrics.height)
                Row {
                    id: artistAlbumLine
                    objectName: "artistAlbumLine"
                    visible: row.faces.hasArtistAlbumLine
                    width: parent.width
                    spacing: 4
                    clip: true
                    // The artist, the dash and the album: at most three, so
                    // three labels rather than a repeater, the absent ones hidden.
                    readonly property var items: row.faces.artistAlbumItems
                    component Part: Text {
                        id: partText
                        required property string part
                        Accessible.role: Accessible.StaticText
                        Accessible.name: partText.text
                        Accessible.ignored: !partText.visible
                        visible: part !== ""
                        text: part
                        font.pixelSize: Theme.captionPixelSize + 1
                        elide: Text.ElideRight
                    }
                    Part {
                        part: artistAlbumLine.items.length > 0 ? artistAlbumLine.items[0] : ""
                        color: row.secondary
                    }
                    Part {
                        part: artistAlbumLine.items.length > 1 ? artistAlbumLine.items[1] : ""
                        color: row.secondary
                    }
                    Part {
                        part: artistAlbumLine.items.length > 2 ? artistAlbumLine.items[2] : ""
                        color: row.secondary
                    }
                }
            }
            Row {
                objectName: "factsLine"
                // A chip's height with or without chips: rows keep one height.
                Layout.preferredHeight: Math.ceil(captionMetrics.height) + 8
                spacing: 10
                RowChip {
                    objectName: "tempoChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.faces.hasTempoChip
                    symbol: "metronome"
                    text: row.faces.tempoText
                    tint: Theme.systemBlue
                    textColor: row.palette.windowText
                }
                RowChip {
                    objectName: "keyChip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.faces.hasKeyChip
                    symbol: "music.note.list"
                    text: row.faces.keyText
                    tint: Theme.systemPurple
                    textColor: row.palette.windowText
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "clock"
                        size: Theme.captionPixelSize + 1
                        color: row.secondary
                    }
                    Text {
                        id: durationLabel
                        objectName: "durationLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: durationLabel.text
                        Accessible.ignored: !durationLabel.visible
                        text: row.faces.durationText
                        color: row.secondary
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                }
            }
            Row {
                objectName: "dateLine"
                Layout.preferredHeight: Math.ceil(captionMetrics.height) + 4
                spacing: 8
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "calendar"
                        size: Theme.caption2PixelSize + 1
                        color: row.secondary
                    }
                    Text {
                        id: dateLabel
                        objectName: "dateLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: dateLabel.text
                        Accessible.ignored: !dateLabel.visible
                        text: row.faces.dateText
                        color: row.secondary
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                }
                // The badge is made the first time the track shows published:
                // most rows never build it. Its popover opens from this slot,
                // which has the badge's place and size.
                Item {
                    id: badgeSlot
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.isPublished
                    implicitWidth: badgeSlot.badge ? badgeSlot.badge.implicitWidth : 0
                    implicitHeight: badgeSlot.badge ? badgeSlot.badge.implicitHeight : 0
                    width: badgeSlot.implicitWidth
                    height: badgeSlot.implicitHeight
                    readonly property bool wanted: row.isPublished
                    property Item badge: null
                    onWantedChanged: badgeSlot.make()
                    Component.onCompleted: badgeSlot.make()
                    function make() {
                        if (badgeSlot.wanted && !badgeSlot.badge)
                            badgeSlot.badge = publishedBadge.createObject(badgeSlot) as Item
                    }
                }
            }
            StarRatingView {
                objectName: "stars"
                rating: row.faces.rating
                isInteractive: true
                onRatingChange: (rating) => row.ratingChange(rating)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignVCenter
            spacing: 8

            Button {
                id: playButton
                objectName: "playPauseButton"
                focusPolicy: Qt.NoFocus
                visible: !row.isPlaying
                text: qsTr("Play %1").arg(row.faces.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                implicitWidth: 36
                implicitHeight: 36
                contentItem: StudioIcon {
                    symbol: "play.fill"
                    size: Theme.title2PixelSize - 3
                    color: "white"
                }
                // The prominent style: the accent filled.
                background: Rectangle {
                    radius: 6
                    color: playButton.down ? Qt.darker(Theme.systemBlue, 1.2) : Theme.systemBlue
                }
                onClicked: row.play()
            }
            // Pause and stop are made the first time the track plays: most
            // rows never build them.
            Item {
                id: pauseStopSlot
                visible: row.isPlaying
                implicitWidth: 36 + 8 + 36
                implicitHeight: 36
                readonly property bool wanted: row.isPlaying
                property Item buttons: null
                onWantedChanged: pauseStopSlot.make()
                Component.onCompleted: pauseStopSlot.make()
                function make() {
                    if (pauseStopSlot.wanted && !pauseStopSlot.buttons)
                        pauseStopSlot.buttons = pauseStopButtons.createObject(pauseStopSlot) as Item
                }
            }
            Button {
                id: moreButton
                objectName: "actionsButton"
                focusPolicy: Qt.NoFocus
                text: qsTr("Actions for %1").arg(row.faces.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                implicitWidth: 36
                implicitHeight: 36
                contentItem: StudioIcon {
                    symbol: "ellipsis"
                    size: Theme.title2PixelSize - 3
                    color: row.palette.buttonText
                }
                // Under the button (flipped above it near the window's foot).
                onClicked: (actionsMenu.createObject(row) as Menu).popup(moreButton, 0, moreButton.height)
            }
        }
    }

    Component {
        id: tickButton
        ToolButton {
            objectName: "tickButton"
            focusPolicy: Qt.NoFocus
            text: row.isChecked ? qsTr("Untick %1").arg(row.faces.title) : qsTr("Tick %1").arg(row.faces.title)
            display: AbstractButton.IconOnly
            Accessible.name: text
            contentItem: StudioIcon {
                symbol: row.isChecked ? "checkmark.circle.fill" : "circle"
                size: Theme.title2PixelSize
                color: row.isChecked ? row.palette.highlight : row.secondary
            }
            background: Item {}
            onClicked: row.toggleSelection()
        }
    }

    Component {
        id: pauseStopButtons
        Row {
            spacing: 8
            Button {
                objectName: "pauseButton"
                focusPolicy: Qt.NoFocus
                text: qsTr("Pause %1").arg(row.faces.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                implicitWidth: 36
                implicitHeight: 36
                contentItem: StudioIcon {
                    symbol: "pause.fill"
                    size: Theme.title2PixelSize - 3
                    color: row.palette.buttonText
                }
                onClicked: row.pause()
            }
            Button {
                objectName: "stopButton"
                focusPolicy: Qt.NoFocus
                text: qsTr("Stop %1").arg(row.faces.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                implicitWidth: 36
                implicitHeight: 36
                contentItem: StudioIcon {
                    symbol: "stop.fill"
                    size: Theme.title2PixelSize - 3
                    color: Theme.systemRed
                }
                onClicked: row.stop()
            }
        }
    }

    Component {
        id: publishedBadge
        AbstractButton {
            id: badge
            objectName: "publishedBadge"
            focusPolicy: Qt.NoFocus
            text: qsTr("Published")
            Accessible.name: text
            leftPadding: 8
            rightPadding: 8
            topPadding: 2
            bottomPadding: 2
            contentItem: Text {
                text: badge.text
                color: Theme.systemGreen
                font.pixelSize: Theme.caption2PixelSize + 1
                font.weight: Font.Medium
            }
            background: Rectangle {
                radius: height / 2
                color: Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.15)
            }
            onClicked: row.showPublishPopover = true
        }
    }

    // The popover is made when it opens and gone when it closes: a long list
    // builds none per row.
    onShowPublishPopoverChanged: {
        if (row.showPublishPopover)
            (popoverComponent.createObject(badgeSlot) as Popup).open()
    }
    Component {
        id: popoverComponent
        Popup {
            id: popover
            objectName: "publishedPopover"
            width: 260
            // Kept inside the window, taking the keys so Escape closes it.
            margins: 8
            focus: true
            // Under the badge, or over it when the window ends first.
            onAboutToShow: {
                const below = badgeSlot.mapToItem(null, 0, badgeSlot.height).y
                const tall = Math.max(popover.implicitHeight, popover.height)
                popover.y = below + 12 + tall > badgeSlot.Window.height
                          ? -tall - 4 : badgeSlot.height + 4
            }
            padding: 12
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: {
                row.showPublishPopover = false
                popover.destroy()
            }
            contentItem: ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 6
                    StudioIcon {
                        symbol: "checkmark.circle.fill"
                        size: 14
                        color: Theme.systemGreen
                    }
                    Label {
                        objectName: "popoverHeader"
                        text: qsTr("Published on %1").arg(row.faces.host)
                        font.pixelSize: Theme.bodyPixelSize + 1
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                    }
                }
                RowLayout {
                    visible: row.faces.hasPublishedTrack && row.faces.hasPublishedAt
                    Label {
                        text: qsTr("Published")
                        color: row.secondary
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "publishedAtLabel"
                        text: row.faces.publishedAtText
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                }
                RowLayout {
                    visible: row.faces.hasPublishedTrack
                    Label {
                        text: qsTr("Plays")
                        color: row.secondary
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "playCountLabel"
                        text: row.faces.playCountText
                        font.pixelSize: Theme.captionPixelSize + 1
                    }
                }
                MenuSeparator {
                    visible: row.faces.hasPublishedTrack
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "openOnSiteButton"
                    visible: row.faces.hasPublishedTrack
                    focusPolicy: Qt.NoFocus
                    text: qsTr("Open on %1").arg(row.faces.host)
                    Accessible.name: text
                    icon.width: 0
                    font.pixelSize: Theme.captionPixelSize + 1
                    leftPadding: 8
                    rightPadding: 8
                    contentItem: RowLayout {
                        spacing: 4
                        StudioIcon {
                            symbol: "safari"
                            size: 12
                            color: row.palette.buttonText
                        }
                        Label {
                            text: qsTr("Open on %1").arg(row.faces.host)
                            font.pixelSize: Theme.captionPixelSize + 1
                        }
                    }
                    onClicked: row.faces.openTrackPage()
                }
            }
        }
    }

    // Made each time the menu opens and gone when it closes: a long list
    // keeps only its rows' own items alive while it scrolls.
    Component {
        id: actionsMenu
        Menu {
            id: menu
            objectName: "trackActions"
            onClosed: menu.destroy()
            // The entries live in the menu's own list and go with it.
            Component.onCompleted: {
                for (const entry of row.faces.menuEntries) {
                    if (entry.separator)
                        menu.addItem(separatorEntry.createObject(menu.contentItem) as Item)
                    else
                        menu.addItem(menuEntry.createObject(menu.contentItem, { entry: entry }) as Item)
                }
            }
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {}
    }
    Component {
        id: menuEntry
        MenuItem {
            id: item
            required property var entry
            text: item.entry.label
            Accessible.name: item.entry.label
            contentItem: RowLayout {
                spacing: 8
                StudioIcon {
                    symbol: item.entry.symbol
                    size: 14
                    color: item.entry.destructive ? Theme.systemRed : item.palette.windowText
                }
                Label {
                    Layout.fillWidth: true
                    text: item.entry.label
                    color: item.entry.destructive ? Theme.systemRed : item.palette.windowText
                }
            }
            onTriggered: row.act(item.entry)
        }
    }
}

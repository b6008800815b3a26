pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// One published track in the list: its preview button, artwork, title and
// metadata, plays and date, the import control and the actions menu with the
// provenance popover. Every face and action is the row presenter's.
RowLayout {
    id: row
    required property CataloguePresenter presenter
    required property string trackId
    readonly property CatalogueRowPresenter face: rp
    spacing: 14

    CatalogueRowPresenter {
        id: rp
        catalogue: row.presenter
        trackId: row.trackId
    }

    function tint(role: string): color {
        switch (role) {
        case "red": return Theme.systemRed
        case "orange": return Theme.systemOrange
        case "green": return Theme.systemGreen
        case "blue": return Theme.systemBlue
        case "secondary": return Theme.secondaryText
        default: return row.palette.windowText
        }
    }

    // The preview button.
    ToolButton {
        id: previewButton
        objectName: "preview_" + row.trackId
        // A click leaves the keyboard with the list (Up and Down walk the rows).
        focusPolicy: Qt.TabFocus
        visible: rp.hasPreview
        enabled: rp.previewEnabled
        flat: true
        padding: 0
        implicitWidth: 28
        implicitHeight: 28
        Accessible.name: rp.previewAccessibleName
        ToolTip.visible: previewButton.hovered && !rp.isStreaming
        ToolTip.delay: 500
        ToolTip.text: rp.previewHelp
        contentItem: Item {
            BusyIndicator {
                anchors.centerIn: parent
                Accessible.name: rp.previewAccessibleName
                visible: rp.isStreaming
                running: rp.isStreaming
                implicitWidth: 20
                implicitHeight: 20
            }
            StudioIcon {
                anchors.centerIn: parent
                visible: !rp.isStreaming
                symbol: rp.isPlayingThis ? "pause.circle.fill" : "play.circle.fill"
                color: row.tint(rp.previewColour)
                size: Theme.title2PixelSize + 5
                implicitWidth: size
                implicitHeight: size
            }
        }
        onClicked: rp.togglePlayback()
    }

    // The thumbnail with its shadow.
    Item {
        implicitWidth: 56
        implicitHeight: 56
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        Rectangle {
            y: 2
            width: 56
            height: 56
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.15)
        }
        CatalogueArtworkView {
            objectName: "rowArtwork_" + row.trackId
            width: 56
            height: 56
            trackId: row.trackId
            artworkUrl: rp.artworkUrl
            thumbUrl: rp.thumbUrl
            size: 56
        }
    }

    // The title and the metadata.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        Label {
            objectName: "rowTitle_" + row.trackId
            Layout.fillWidth: true
            text: rp.title
            font.pixelSize: Theme.headlinePixelSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RowLayout {
            spacing: 8
            RowLabel {
                objectName: "rowProfile_" + row.trackId
                visible: rp.profileText !== ""
                symbol: "person.fill"
                text: rp.profileText
                pixelSize: Theme.captionPixelSize
                tint: rp.profileIsName ? Theme.systemBlue : Theme.secondaryText
            }
            Label {
                objectName: "rowGenre_" + row.trackId
                visible: rp.genre !== ""
                text: rp.genre
                font.pixelSize: Theme.captionPixelSize
                leftPadding: 6
                rightPadding: 6
                topPadding: 1
                bottomPadding: 1
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(0.6, 0.6, 0.62, 0.15)
                }
            }
        }
        RowLayout {
            spacing: 10
            visible: rp.bpm !== "" || rp.musicalKey !== "" || rp.durationText !== ""
            RowLabel {
                visible: rp.bpm !== ""
                symbol: "metronome"
                text: rp.bpm
                pixelSize: Theme.caption2PixelSize
                tint: Theme.secondaryText
                opacity: 0.75
            }
            RowLabel {
                visible: rp.musicalKey !== ""
                symbol: "music.note"
                text: rp.musicalKey
                pixelSize: Theme.caption2PixelSize
                tint: Theme.secondaryText
                opacity: 0.75
            }
            RowLabel {
                objectName: "rowDuration_" + row.trackId
                visible: rp.durationText !== ""
                symbol: "clock"
                text: rp.durationText
                pixelSize: Theme.caption2PixelSize
                tint: Theme.secondaryText
                opacity: 0.75
            }
        }
    }

    // Plays and the publication date.
    ColumnLayout {
        spacing: 2
        RowLabel {
            objectName: "rowPlays_" + row.trackId
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            symbol: "play.fill"
            text: rp.playCountText
            pixelSize: Theme.captionPixelSize
            symbolSize: Theme.caption2PixelSize
            weight: Font.Medium
            tint: Theme.secondaryText
        }
        Label {
            objectName: "rowDate_" + row.trackId
            Layout.alignment: Qt.AlignHCenter
            visible: rp.dateText !== ""
            text: rp.dateText
            font.pixelSize: Theme.caption2PixelSize
            color: Theme.secondaryText
            opacity: 0.75
        }
    }

    // The import control: a button, a plain symbol or a progress indicator.
    Item {
        implicitWidth: 24
        implicitHeight: 24
        ToolButton {
            id: importButton
            objectName: "import_" + row.trackId
            focusPolicy: Qt.TabFocus
            anchors.fill: parent
            visible: rp.importIsButton
            flat: true
            padding: 0
            Accessible.name: rp.importAccessibleName
            ToolTip.visible: importButton.hovered
            ToolTip.delay: 500
            ToolTip.text: rp.importHelp
            contentItem: StudioIcon {
                symbol: rp.importSymbol
                color: row.tint(rp.importColour)
                size: 18
            }
            onClicked: rp.clickImport()
        }
        StudioIcon {
            id: importMark
            objectName: "importMark_" + row.trackId
            anchors.centerIn: parent
            visible: !rp.importIsButton && rp.importSymbol !== ""
            symbol: rp.importSymbol !== "" ? rp.importSymbol : "checkmark.circle"
            color: row.tint(rp.importColour)
            size: 18
            implicitWidth: 18
            implicitHeight: 18
            Accessible.role: Accessible.StaticText
            Accessible.name: rp.importAccessibleName
            HoverHandler { id: markHover }
            ToolTip.visible: markHover.hovered
            ToolTip.delay: 500
            ToolTip.text: rp.importHelp
        }
        BusyIndicator {
            id: importProgress
            objectName: "importProgress_" + row.trackId
            anchors.centerIn: parent
            visible: !rp.importIsButton && rp.importSymbol === ""
            running: visible
            implicitWidth: 18
            implicitHeight: 18
            Accessible.name: rp.importAccessibleName
            HoverHandler { id: progressHover }
            ToolTip.visible: progressHover.hovered
            ToolTip.delay: 500
            ToolTip.text: rp.importHelp
        }
    }

    // The actions menu, with the provenance popover anchored to it.
    ToolButton {
        id: actionsButton
        objectName: "actions_" + row.trackId
        focusPolicy: Qt.TabFocus
        flat: true
        padding: 0
        implicitWidth: 28
        implicitHeight: 28
        Accessible.name: rp.actionsAccessibleName
        contentItem: StudioIcon {
            symbol: "ellipsis.circle"
            color: Theme.secondaryText
            size: Theme.bodyPixelSize + 3
        }
        onClicked: actionsMenu.open()

        Menu {
            id: actionsMenu
            objectName: "actionsMenu_" + row.trackId
            y: actionsButton.height
            RowMenuItem {
                objectName: "editItem"
                text: "Edit Metadata"
                symbol: "pencil"
                onTriggered: rp.edit()
            }
            RowMenuItem {
                objectName: "openItem"
                text: rp.openOnText
                symbol: "safari"
                onTriggered: rp.openOnSite()
            }
            RowMenuItem {
                objectName: "provenanceItem"
                text: "Provenance Certificate"
                symbol: "shield.checkered"
                onTriggered: rp.openProvenance()
            }
            MenuSeparator {}
            RowMenuItem {
                objectName: "copyLinkItem"
                text: "Copy Link"
                symbol: "link"
                onTriggered: rp.copyLink()
            }
            RowMenuItem {
                objectName: "shareItem"
                text: "Share to ZAR Odozu (Coming Soon)"
                symbol: "music.note.house"
                enabled: false
            }
            MenuSeparator {}
            RowMenuItem {
                objectName: "unpublishItem"
                text: "Unpublish"
                symbol: "trash"
                destructive: true
                onTriggered: rp.unpublish()
            }
        }

        Popup {
            id: provenancePopup
            objectName: "provenancePopup_" + row.trackId
            width: 350
            padding: 16
            x: actionsButton.width - provenancePopup.width
            y: actionsButton.height + 4
            // Inside the window whatever it holds; above the button when
            // there is no room below it.
            margins: 8
            onAboutToShow: {
                const bottom = actionsButton.mapToItem(null, 0, actionsButton.height).y
                const room = actionsButton.Window.height - bottom - 12
                provenancePopup.y = provenancePopup.implicitHeight <= room
                        ? actionsButton.height + 4 : -provenancePopup.implicitHeight - 4
            }
            onClosed: rp.showProvenance = false
            contentItem: ProvenancePopover {
                certificate: rp.certificate
                isLoading: rp.isLoadingCert
            }
        }
    }

    // The popover follows the track's state, also when the row is made again.
    function followProvenance() {
        if (rp.showProvenance && !provenancePopup.visible) provenancePopup.open()
        else if (!rp.showProvenance && provenancePopup.visible) provenancePopup.close()
    }
    Connections {
        target: rp
        function onChanged() { row.followProvenance() }
    }
    Component.onCompleted: row.followProvenance()

    // A symbol and a text side by side.
    component RowLabel: RowLayout {
        id: label
        property string symbol: ""
        property string text: ""
        property int pixelSize: Theme.captionPixelSize
        property int symbolSize: label.pixelSize
        property int weight: Font.Normal
        property color tint: Theme.secondaryText
        spacing: 3
        StudioIcon {
            symbol: label.symbol
            color: label.tint
            size: label.symbolSize
            implicitWidth: label.symbolSize
            implicitHeight: label.symbolSize
        }
        Label {
            text: label.text
            font.pixelSize: label.pixelSize
            font.weight: label.weight
            color: label.tint
            elide: Text.ElideRight
        }
    }

    // A menu entry with its symbol; red when it destroys.
    component RowMenuItem: MenuItem {
        id: entry
        property string symbol: ""
        property bool destructive: false
        readonly property color tint: entry.destructive ? Theme.systemRed : entry.palette.windowText
        Accessible.name: entry.text
        contentItem: RowLayout {
            spacing: 8
            opacity: entry.enabled ? 1 : 0.4
            StudioIcon {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                symbol: entry.symbol
                size: 14
                color: entry.tint
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                font: entry.font
                color: entry.tint
                elide: Text.ElideRight
            }
        }
    }
}

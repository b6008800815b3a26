import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View
import Velkor.Create

// One version's card: badge, title (edited in place), duration, the mini
// waveform, stars and note, the tempo and key pills, and below a divider what
// its status calls for. The presenter holds the version by id in the list.
// What only some cards use is made when first needed: the status section by a
// Loader switched by the status, the title field, the menus and the export
// alert. The file has no bound components: a Loader of Qt 6.4 cannot make a
// component bound to its creation context, so the components read `card` and
// `presenter` from the file's context, which the tooling cannot follow.
Item {
    id: card
    required property string variantId
    required property string displayLabel
    required property string title
    required property string note
    required property int rating
    required property real bpm
    required property string musicalKey
    required property real duration
    required property string status
    required property real progress
    required property string failureMessage
    required property string audioPath
    required property VariantListModel variants
    required property AudioPlayer player
    required property QtObject sessionStore
    required property QtObject backend
    signal deleteRequested(string variantId)

    property bool isHovered: false
    readonly property VariantCardPresenter p: presenter
    // Whether the card may be handed to another version: not once it made
    // what holds its version's own state (the title field, a menu, the
    // export alert).
    readonly property bool reusable: !titleFieldSlot.active && card.exportAlert === null
                                     && !card.menuMade
    property bool menuMade: false
    // Lays the card out at once: a card handed to another version is placed in
    // the turn that hands it over, as a new card is, not in a second pass after
    // the frame has started.
    function layOut() {
        column.ensurePolished()
    }

    objectName: "variantCard-" + card.displayLabel
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28
    scale: card.isHovered ? 1.02 : 1.0
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

    // One item of the export menu: the "doc" symbol and "Export <format>".
    component ExportItem: MenuItem {
        id: exportItem
        required property string format
        signal chosen()
        objectName: "export" + exportItem.format + "Item"
        text: qsTr("Export ") + exportItem.format
        onTriggered: exportItem.chosen()
        contentItem: Row {
            spacing: 6
            leftPadding: 4
            StudioIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "doc"; size: 11; width: 11; height: 11; color: StudioTokens.text }
            Text { anchors.verticalCenter: parent.verticalCenter; text: exportItem.text; color: StudioTokens.text; font.pixelSize: 12 }
        }
    }

    VariantCardPresenter {
        id: presenter
        variants: card.variants
        variantId: card.variantId
        player: card.player
        sessionStore: card.sessionStore
        backend: card.backend
    }

    HoverHandler {
        onHoveredChanged: card.isHovered = hovered
    }

    // The export's outcome: "Show in Files" only after a success; either button
    // closes it. Made when the first alert is shown: most cards never show one.
    property Dialog exportAlert: null
    // qmllint disable unqualified
    Component {
        id: exportAlertComponent
        Dialog {
            id: exportAlert
            objectName: "exportAlert"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            title: qsTr("Export")
            onClosed: presenter.dismissExportAlert()
            // The message's whole width, to the next point: a wrapped text given a
            // hair less than its width, as a dialog made in a shown window gives
            // it, wraps and narrows the dialog again. The label's id makes the
            // content immediate, which a dialog made when needed is anyway.
            contentWidth: Math.ceil(exportAlertMessage.implicitWidth)
            // qmllint disable deferred-property-id
            contentItem: Label {
                id: exportAlertMessage
                objectName: "exportAlertMessage"
                text: presenter.exportAlertMessage
                wrapMode: Text.Wrap
            }
            // qmllint enable deferred-property-id
            footer: DialogButtonBox {
                Button {
                    objectName: "showInFilesButton"
                    visible: presenter.hasExportedFile
                    text: qsTr("Show in Files")
                    onClicked: presenter.showExportedFile()
                }
                Button {
                    objectName: "exportOkButton"
                    text: qsTr("OK")
                    onClicked: exportAlert.close()
                }
            }
        }
    }
    // qmllint enable unqualified
    Connections {
        target: presenter
        function onExportAlertChanged() {
            if (presenter.showExportAlert) {
                if (!card.exportAlert)
                    card.exportAlert = exportAlertComponent.createObject(card) as Dialog;
                card.exportAlert.open();
            } else if (card.exportAlert) {
                card.exportAlert.close();
            }
        }
    }

    // The shadow: deeper while hovered.
    property color shadowColor: Qt.rgba(0, 0, 0, card.isHovered ? 0.15 : 0.05)
    Behavior on shadowColor { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    readonly property color backgroundColor: Qt.rgba(0.5, 0.5, 0.5, 0.08)
    // At rest the shadow and the background are plates, the same pixels in
    // pieces the scrolled grid repaints cheaply; under the pointer and until
    // the card has scaled back (the pieces drawn scaled could part) the
    // rectangles themselves.
    readonly property bool atRest: !card.isHovered && card.scale === 1
    Rectangle {
        objectName: "cardShadow"
        visible: !card.atRest
        x: 0
        y: 2
        width: card.width
        height: card.height
        radius: 12
        color: card.shadowColor
    }
    CardPlate {
        objectName: "cardShadowPlate"
        visible: card.atRest
        y: 2
        width: card.width
        height: card.height
        radius: 12
        color: card.shadowColor
    }
    Rectangle {
        objectName: "cardBackground"
        visible: !card.atRest
        anchors.fill: parent
        radius: 12
        color: card.backgroundColor
        border.width: card.isHovered ? 1 : 0
        border.color: Qt.rgba(0, 0.48, 1, 0.3)
    }
    CardPlate {
        objectName: "cardBackgroundPlate"
        visible: card.atRest
        width: card.width
        height: card.height
        radius: 12
        color: card.backgroundColor
    }

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 12

        RowLayout {
            spacing: 6
            Rectangle {
                implicitWidth: 32
                implicitHeight: 32
                radius: 16
                gradient: Gradient {
                    orientation: Gradient.Vertical
                    GradientStop { position: 0; color: "#007AFF" }
                    GradientStop { position: 1; color: "#AF52DE" }
                }
                Text {
                    anchors.centerIn: parent
                    text: card.displayLabel
                    color: "white"
                    font.bold: true
                    font.pixelSize: 13
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                RowLayout {
                    visible: !presenter.isEditingTitle
                    spacing: 4
                    Text {
                        objectName: "titleText"
                        text: card.title
                        color: StudioTokens.text
                        font.pixelSize: 13
                        font.bold: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        TapHandler { onDoubleTapped: presenter.startEditingTitle() }
                    }
                    // The pencil's place is always laid out (the slot's own size); the
                    // button itself is made when the pointer first comes over the card
                    // (until then it would be transparent and ignored), so cards
                    // scrolled into view cost less.
                    Loader {
                        id: pencilSlot
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        active: false
                        // qmllint disable unqualified
                        sourceComponent: ToolButton {
                            objectName: "pencilButton"
                            // Always laid out, shown and usable only under the pointer: a
                            // button that appeared would take the title's place until the
                            // row is laid out again, and a click there would hit it.
                            opacity: card.isHovered ? 1 : 0
                            enabled: card.isHovered
                            Accessible.ignored: !card.isHovered
                            flat: true
                            implicitWidth: 18
                            implicitHeight: 18
                            Accessible.name: qsTr("Edit title")
                            onClicked: presenter.startEditingTitle()
                            contentItem: Item {
                                StudioIcon { anchors.centerIn: parent; symbol: "pencil"; size: 10; width: 10; height: 10; color: StudioTokens.dim }
                            }
                        }
                        // qmllint enable unqualified
                        Connections {
                            target: card
                            function onIsHoveredChanged() {
                                if (card.isHovered) pencilSlot.active = true
                            }
                        }
                    }
                }
                // The title's field, made when the title is first edited and kept.
                Loader {
                    id: titleFieldSlot
                    active: false
                    visible: presenter.isEditingTitle
                    Layout.fillWidth: true
                    // qmllint disable unqualified
                    sourceComponent: TextField {
                        objectName: "titleField"
                        placeholderText: qsTr("Title")
                        font.pixelSize: 13
                        text: card.title
                        onVisibleChanged: if (visible) forceActiveFocus()
                        Component.onCompleted: if (visible) forceActiveFocus()
                        onTextEdited: presenter.setTitle(text)
                        onAccepted: presenter.finishEditingTitle()
                    }
                    // qmllint enable unqualified
                    Connections {
                        target: presenter
                        function onIsEditingTitleChanged() {
                            if (presenter.isEditingTitle) titleFieldSlot.active = true
                        }
                    }
                }
                Text {
                    objectName: "durationText"
                    text: VariantCardTexts.duration(card.duration)
                    color: StudioTokens.dim
                    font.pixelSize: 9
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        MiniWaveformItem {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            Accessible.ignored: true
        }

        ColumnLayout {
            spacing: 4
            RatingStars {
                objectName: "stars"
                rating: card.rating
                size: 10
                spacing: 3
                filledColor: "#FFCC00"
                emptyColor: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Rating")
                Accessible.description: VariantCardTexts.rating(card.rating)
            }
            Text {
                text: card.note
                color: StudioTokens.dim
                font.pixelSize: 10
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                maximumLineCount: 2
                elide: Text.ElideRight
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        RowLayout {
            spacing: 6
            MetadataPill { icon: "metronome"; pillText: VariantCardTexts.bpm(card.bpm) }
            MetadataPill { icon: "music.note"; pillText: card.musicalKey }
        }

        // A radius under a point draws the same square line (the software
        // renderer rounds it down to none) but keeps the line from counting as
        // covering what lies beneath: an opaque line is cut out of the region
        // every node behind it repaints in a scroll step, and a region with
        // holes makes each node's region arithmetic and clipping the slow kind.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: StudioTokens.strokeSoft
            radius: 0.01
        }

        // The status section: only the one the status calls for is made, and
        // made again when the status changes.
        Loader {
            id: statusSection
            objectName: "statusSection"
            Layout.fillWidth: true
            visible: statusSection.item !== null
            sourceComponent: card.status === "queued" ? queuedSection
                           : card.status === "generating" ? generatingSection
                           : card.status === "failed" ? failedSection
                           : card.status === "ready" ? readySection : null
        }
    }

    // qmllint disable unqualified
    Component {
        id: queuedSection
        ColumnLayout {
            objectName: "queuedSection"
            spacing: 6
            // One element for accessibility.
            RowLayout {
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Waiting in queue...")
                StudioIcon { symbol: "clock.fill"; size: 10; width: 10; height: 10; color: "#FF9500"; Accessible.ignored: true }
                Text { text: qsTr("Waiting in queue..."); color: StudioTokens.dim; font.pixelSize: 9; Accessible.ignored: true }
            }
            CardRemoveButton {
                objectName: "removeQueuedButton"
                Layout.fillWidth: true
                symbol: "xmark"
                tint: "#FF9500"
                Accessible.name: qsTr("Remove ") + card.title + qsTr(" from queue")
                onClicked: card.deleteRequested(card.variantId)
            }
        }
    }
    Component {
        id: generatingSection
        ColumnLayout {
            objectName: "generatingSection"
            spacing: 6
            RowLayout {
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: card.progress
                }
                Text {
                    objectName: "percentText"
                    Layout.preferredWidth: 35
                    text: VariantCardTexts.percent(card.progress)
                    color: StudioTokens.dim
                    font.pixelSize: 9
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Text {
                text: qsTr("Generating variant...")
                color: StudioTokens.dim
                font.pixelSize: 9
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Component {
        id: failedSection
        ColumnLayout {
            objectName: "failedSection"
            spacing: 6
            // One element for accessibility, labelled with the whole message.
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("Generation failed: ") + card.failureMessage
                StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 10; width: 10; height: 10; color: "#FF3B30"; Accessible.ignored: true }
                TextEdit {
                    id: failureText
                    objectName: "failureText"
                    // Its menu, made on the first right click.
                    property Menu errorMenu: null
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: card.failureMessage
                    color: "#FF3B30"
                    font.pixelSize: 9
                    clip: true
                    Layout.maximumHeight: fontMetrics.lineSpacing * 5
                    Accessible.ignored: true
                    FontMetrics { id: fontMetrics; font.pixelSize: 9 }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: {
                            if (!failureText.errorMenu) {
                                failureText.errorMenu = errorMenuComponent.createObject(failureText) as Menu;
                                card.menuMade = true;
                            }
                            failureText.errorMenu.popup();
                        }
                    }
                    Component {
                        id: errorMenuComponent
                        Menu {
                            objectName: "errorMenu"
                            MenuItem {
                                objectName: "copyErrorItem"
                                text: qsTr("Copy Error")
                                onTriggered: presenter.copyError()
                            }
                        }
                    }
                }
            }
            CardRemoveButton {
                objectName: "removeFailedButton"
                Layout.fillWidth: true
                symbol: "trash"
                tint: "#FF3B30"
                Accessible.name: qsTr("Remove failed variant ") + card.title
                onClicked: card.deleteRequested(card.variantId)
            }
        }
    }
    Component {
        id: readySection
        ColumnLayout {
            objectName: "readySection"
            spacing: 6
            RowLayout {
                spacing: 6
                Button {
                    objectName: "playButton"
                    Layout.fillWidth: true
                    Accessible.name: (presenter.isCurrentlyPlaying ? qsTr("Pause ") : qsTr("Play ")) + card.title
                    onClicked: presenter.togglePlay()
                    contentItem: Item {
                        implicitHeight: 14
                        StudioIcon { objectName: "playIcon"; anchors.centerIn: parent; symbol: presenter.isCurrentlyPlaying ? "pause.fill" : "play.fill"; size: 10; width: 10; height: 10; color: StudioTokens.text }
                    }
                }
                Button {
                    objectName: "stopButton"
                    Layout.fillWidth: true
                    Accessible.name: qsTr("Stop playback")
                    onClicked: presenter.stop()
                    contentItem: Item {
                        implicitHeight: 14
                        StudioIcon { anchors.centerIn: parent; symbol: "stop.fill"; size: 10; width: 10; height: 10; color: "#FF3B30" }
                    }
                }
                Button {
                    id: exportButton
                    objectName: "exportButton"
                    // Its menu, made on the first click.
                    property Menu exportMenu: null
                    Layout.fillWidth: true
                    Accessible.name: qsTr("Export ") + card.title
                    onClicked: {
                        if (!exportButton.exportMenu) {
                            exportButton.exportMenu = exportMenuComponent.createObject(exportButton) as Menu;
                            card.menuMade = true;
                        }
                        exportButton.exportMenu.open();
                    }
                    contentItem: Item {
                        implicitHeight: 14
                        StudioIcon { anchors.centerIn: parent; symbol: "arrow.down.circle"; size: 10; width: 10; height: 10; color: StudioTokens.text }
                    }
                    Component {
                        id: exportMenuComponent
                        Menu {
                            objectName: "exportMenu"
                            y: exportButton.height
                            ExportItem { format: "WAV"; onChosen: presenter.exportVariant(format) }
                            ExportItem { format: "FLAC"; onChosen: presenter.exportVariant(format) }
                        }
                    }
                }
                // The share placeholder: always disabled, no action; its tip
                // follows the pointer over the frame (a disabled button takes no hover).
                Item {
                    Layout.fillWidth: true
                    // Its label whole; the other three give up width first.
                    Layout.minimumWidth: shareButton.implicitContentWidth + shareButton.leftPadding
                                         + shareButton.rightPadding
                    implicitWidth: shareButton.implicitWidth
                    implicitHeight: shareButton.implicitHeight
                    HoverHandler { id: shareHover }
                    Button {
                        id: shareButton
                        objectName: "shareButton"
                        Accessible.name: "ZAR Odozu"
                        anchors.fill: parent
                        enabled: false
                        ToolTip.visible: shareHover.hovered
                        ToolTip.delay: 500
                        ToolTip.text: presenter.shareTooltip
                        contentItem: Row {
                            spacing: 4
                            StudioIcon { anchors.verticalCenter: parent.verticalCenter; symbol: "music.note.house"; size: 10; width: 10; height: 10; color: StudioTokens.dim }
                            Text { anchors.verticalCenter: parent.verticalCenter; text: "ZAR Odozu"; color: StudioTokens.dim; font.pixelSize: 9 }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Soon")
                                color: StudioTokens.dim
                                font.pixelSize: 9
                                leftPadding: 4
                                rightPadding: 4
                                topPadding: 1
                                bottomPadding: 1
                                background: Rectangle { radius: 3; color: Qt.rgba(1, 0.58, 0, 0.2) }
                            }
                        }
                    }
                }
            }
            RowLayout {
                spacing: 6
                Layout.topMargin: 2
                // A disabled control takes no hover: the tip follows the pointer over this frame.
                Item {
                    implicitWidth: keepSwitch.implicitWidth
                    implicitHeight: keepSwitch.implicitHeight
                    HoverHandler { id: keepHover }
                    Switch {
                        id: keepSwitch
                        objectName: "keepSwitch"
                        anchors.fill: parent
                        text: qsTr("Keep")
                        enabled: presenter.hasStagingTrack
                        checked: presenter.keep
                        onToggled: presenter.keep = checked
                        Accessible.name: qsTr("Keep ") + card.title
                        Accessible.description: presenter.keep ? qsTr("On") : qsTr("Off")
                        ToolTip.visible: keepHover.hovered
                        ToolTip.delay: 500
                        ToolTip.text: presenter.keepTooltip
                    }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "deleteButton"
                    Accessible.name: qsTr("Delete ") + card.title
                    onClicked: card.deleteRequested(card.variantId)
                    contentItem: Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        StudioIcon { anchors.centerIn: parent; symbol: "trash"; size: 10; width: 10; height: 10; color: "#FF3B30" }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.StemSessions.Views

// The editor of the selected stem session: header, transport with seek and
// master gain, the time ruler over one lane per stem with the session's
// history (or an invitation to add stems), and the footer. It owns no audio
// and no files; adding, bouncing and opening in the Studio go back to the tab.
Item {
    id: editor

    required property stemSessionDocumentValue document
    required property StemEngine engine
    required property StemSessionStore store
    required property UndoManager undoManager
    signal addStemsRequested()
    signal bounceRequested()
    signal openInStudioRequested(sessionStemListValue stems)

    readonly property real scale: UiScale.factor
    readonly property alias presenter: presenter
    readonly property color secondary: Theme.secondaryText

    objectName: "stemSessionEditor"

    StemSessionEditorPresenter {
        id: presenter
        document: editor.document
        engine: editor.engine
        store: editor.store
        undoManager: editor.undoManager
        rulerWidth: ruler.width
        onAddStemsRequested: editor.addStemsRequested()
        onBounceRequested: editor.bounceRequested()
        onOpenInStudioRequested: (stems) => editor.openInStudioRequested(stems)
    }

    // A bordered or prominent button with a symbol before its text.
    component SymbolButton: Button {
        id: symbolButton
        property string symbol: ""
        property real symbolSize: Math.round(12 * editor.scale)
        property bool prominent: false
        Accessible.name: text.length > 0 ? text : symbol
        // As wide as its symbol and text, not the style's minimum.
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        font.pixelSize: Math.round(Theme.bodyPixelSize * editor.scale)
        palette.button: prominent ? Theme.systemPurple : StudioTokens.panelHi
        palette.buttonText: "white"
        contentItem: Row {
            spacing: symbolButton.text.length > 0 ? Math.round(5 * editor.scale) : 0
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: symbolButton.symbol
                size: symbolButton.symbolSize
                width: size
                height: size
                color: "white"
                opacity: symbolButton.enabled ? 1 : 0.4
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: symbolButton.text.length > 0
                text: symbolButton.text
                font: symbolButton.font
                color: "white"
                opacity: symbolButton.enabled ? 1 : 0.4
            }
        }
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            objectName: "editorHeader"
            Layout.fillWidth: true
            Layout.leftMargin: Math.round(16 * editor.scale)
            Layout.rightMargin: Math.round(16 * editor.scale)
            Layout.topMargin: Math.round(12 * editor.scale)
            Layout.bottomMargin: Math.round(12 * editor.scale)
            spacing: Math.round(12 * editor.scale)

            Rectangle {
                objectName: "sessionIcon"
                Layout.preferredWidth: Math.round(40 * editor.scale)
                Layout.preferredHeight: Math.round(40 * editor.scale)
                radius: 8
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.6)
                    }
                    GradientStop {
                        position: 1
                        color: Qt.rgba(Theme.systemPurple.r, Theme.systemPurple.g, Theme.systemPurple.b, 0.6)
                    }
                }
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: "slider.horizontal.3"
                    size: Math.round(18 * editor.scale)
                    width: size
                    height: size
                    color: "white"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                TextField {
                    id: nameField
                    objectName: "sessionNameField"
                    Layout.fillWidth: true
                    placeholderText: "Session name"
                    Accessible.name: "Session name"
                    text: presenter.editedName
                    font.pixelSize: Math.round(20 * editor.scale)
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                    background: null
                    leftPadding: 0
                    onTextEdited: presenter.editedName = text
                    onAccepted: presenter.submitName()
                }
                Row {
                    objectName: "summaryLine"
                    spacing: Math.round(4 * editor.scale)
                    Repeater {
                        model: [presenter.originSummary, "·", presenter.durationText, "·",
                                presenter.partsSummary]
                        delegate: Text {
                            required property string modelData
                            required property int index
                            objectName: "summaryItem" + index
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData
                            text: modelData
                            font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                            color: editor.secondary
                        }
                    }
                }
            }
        }
        Divider {}

        // Transport bar.
        Rectangle {
            objectName: "transportBar"
            Layout.fillWidth: true
            Layout.preferredHeight: transport.implicitHeight + Math.round(20 * editor.scale)
            color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.05)

            RowLayout {
                id: transport
                anchors.fill: parent
                anchors.leftMargin: Math.round(16 * editor.scale)
                anchors.rightMargin: Math.round(16 * editor.scale)
                spacing: Math.round(12 * editor.scale)

                SymbolButton {
                    objectName: "returnToStartButton"
                    symbol: "backward.end.fill"
                    Accessible.name: "Return to start"
                    enabled: presenter.transportEnabled
                    onClicked: presenter.returnToStart()
                    StudioHelpTip { helpId: "stems.transport.returnToStart" }
                }
                SymbolButton {
                    objectName: "pauseButton"
                    visible: presenter.isPlaying
                    symbol: "pause.fill"
                    symbolSize: Math.round(18 * editor.scale)
                    Accessible.name: "Pause"
                    onClicked: presenter.pause()
                    StudioHelpTip { helpId: "stems.transport.pause" }
                }
                SymbolButton {
                    objectName: "playButton"
                    visible: !presenter.isPlaying
                    prominent: true
                    symbol: "play.fill"
                    symbolSize: Math.round(18 * editor.scale)
                    Accessible.name: "Play"
                    enabled: presenter.transportEnabled
                    onClicked: presenter.play()
                    StudioHelpTip { helpId: "stems.transport.play" }
                }
                SymbolButton {
                    objectName: "stopButton"
                    symbol: "stop.fill"
                    Accessible.name: "Stop"
                    enabled: presenter.transportEnabled
                    onClicked: presenter.stop()
                    StudioHelpTip { helpId: "stems.transport.stop" }
                }
                Text {
                    objectName: "positionReadout"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.preferredWidth: Math.round(130 * editor.scale)
                    text: presenter.positionText
                    font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                    color: editor.secondary
                    elide: Text.ElideRight
                }
                Slider {
                    id: seekSlider
                    objectName: "seekSlider"
                    Layout.fillWidth: true
                    Accessible.name: "Position"
                    from: 0
                    to: presenter.seekTo
                    value: presenter.seekValue
                    enabled: presenter.transportEnabled
                    onMoved: presenter.seekSliderMoved(value)
                    onPressedChanged: if (!pressed) presenter.seekSliderReleased()
                    StudioHelpTip { helpId: "stems.transport.seek" }
                }
                Row {
                    objectName: "masterSection"
                    spacing: Math.round(6 * editor.scale)
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "speaker.wave.2.fill"
                        size: Math.round(Theme.captionPixelSize * editor.scale)
                        width: size
                        height: size
                        color: editor.secondary
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.round(100 * editor.scale)
                        spacing: 3
                        Slider {
                            id: masterSlider
                            objectName: "masterSlider"
                            width: parent.width
                            height: Math.round(18 * editor.scale)
                            Accessible.name: "Master gain"
                            from: -60
                            to: 12
                            value: presenter.shownMasterGainDB
                            onMoved: presenter.masterMoved(value)
                            onPressedChanged: if (!pressed) presenter.masterReleased()
                            StudioHelpTip { helpId: "stems.master.gain" }
                        }
                        LevelMeterBar {
                            objectName: "masterMeter"
                            width: parent.width
                            height: Math.round(5 * editor.scale)
                            levels: editor.engine ? editor.engine.masterLevels : ({})
                            StudioHelpTip { helpId: "stems.master.meter" }
                        }
                    }
                    Item {
                        objectName: "masterReadout"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.round(62 * editor.scale)
                        height: masterText.implicitHeight
                        Text {
                            id: masterText
                            objectName: "masterGainText"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.right: parent.right
                            text: presenter.masterGainText
                            font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                            color: editor.secondary
                        }
                        TapHandler { onDoubleTapped: presenter.resetMaster() }
                        StudioHelpTip { helpId: "stems.master.reset" }
                    }
                }
                SymbolButton {
                    objectName: "bounceButton"
                    visible: !presenter.isBouncing
                    prominent: true
                    symbol: "arrow.down.circle"
                    text: "Bounce"
                    enabled: presenter.bounceEnabled
                    onClicked: presenter.bounce()
                    StudioHelpTip { helpId: "stems.bounce" }
                }
                Row {
                    objectName: "bounceProgress"
                    visible: presenter.isBouncing
                    spacing: Math.round(6 * editor.scale)
                    ProgressBar {
                        objectName: "bounceProgressBar"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.round(80 * editor.scale)
                        Accessible.name: "Bounce progress"
                        from: 0
                        to: 1
                        value: presenter.bounceProgress
                    }
                    Text {
                        objectName: "bouncePercent"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: presenter.bouncePercentText
                        font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                        color: editor.secondary
                    }
                }
            }
        }
        Divider {}

        // The lanes under their time ruler, and the history.
        ColumnLayout {
            objectName: "breakout"
            visible: presenter.hasStems
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                objectName: "timeRuler"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.round(18 * editor.scale)
                Layout.topMargin: Math.round(8 * editor.scale)
                Item {
                    id: ruler
                    objectName: "ruler"
                    x: Math.round((12 + 180) * editor.scale)
                    width: Math.max(1, parent.width - x - Math.round((12 + 176) * editor.scale))
                    height: parent.height
                    StudioHelpTip { helpId: "stems.ruler" }
                    Repeater {
                        model: presenter.rulerTicks
                        delegate: Column {
                            required property stemRulerTick modelData
                            objectName: "rulerTick"
                            x: modelData.x
                            spacing: 1
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                text: parent.modelData.label
                                font.pixelSize: Math.round(9 * editor.scale)
                                font.weight: Font.DemiBold
                                color: editor.secondary
                            }
                            Rectangle {
                                width: 1
                                height: 4
                                color: Qt.rgba(editor.secondary.r, editor.secondary.g, editor.secondary.b, 0.25)
                            }
                        }
                    }
                    Rectangle {
                        objectName: "rulerPlayhead"
                        visible: presenter.rulerHasPlayhead
                        x: presenter.rulerPlayheadX
                        width: 1.5
                        height: parent.height
                        color: Qt.rgba(StudioTokens.text.r, StudioTokens.text.g, StudioTokens.text.b, 0.55)
                    }
                    MouseArea {
                        objectName: "rulerSeekArea"
                        anchors.fill: parent
                        onPressed: (mouse) => presenter.rulerMoved(mouse.x)
                        onPositionChanged: (mouse) => presenter.rulerMoved(mouse.x)
                        onReleased: presenter.rulerReleased()
                        onCanceled: presenter.rulerReleased()
                    }
                }
            }

            ScrollView {
                id: laneScroll
                objectName: "laneScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                Column {
                    width: laneScroll.availableWidth
                    topPadding: Math.round(6 * editor.scale)
                    spacing: Math.round(4 * editor.scale)

                    Repeater {
                        objectName: "laneRepeater"
                        model: presenter.lanes
                        delegate: StemLaneRow {
                            x: Math.round(12 * editor.scale)
                            width: laneScroll.availableWidth - 2 * x
                            sessionId: presenter.sessionId
                            allStems: presenter.allStems
                            anySolo: presenter.anySolo
                            engine: editor.engine
                            store: editor.store
                            undoManager: editor.undoManager
                            seekState: presenter.seekState
                            onOpenInStudioRequested: presenter.openStemInStudio(stem.id)
                        }
                    }

                    // The session's history, collapsed at first.
                    Column {
                        objectName: "sessionHistorySection"
                        x: Math.round(12 * editor.scale)
                        width: laneScroll.availableWidth - 2 * x
                        topPadding: Math.round(12 * editor.scale)
                        bottomPadding: Math.round(12 * editor.scale)
                        spacing: Math.round(6 * editor.scale)
                        ToolButton {
                            objectName: "historyToggle"
                            flat: true
                            Accessible.name: presenter.historyTitle
                            Accessible.role: Accessible.CheckBox
                            checkable: true
                            checked: presenter.showHistory
                            onToggled: presenter.showHistory = checked
                            contentItem: Row {
                                spacing: Math.round(4 * editor.scale)
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: presenter.showHistory ? "▾" : "▸"
                                    font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                                    color: editor.secondary
                                }
                                StudioIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: "clock.arrow.circlepath"
                                    size: Math.round(Theme.captionPixelSize * editor.scale)
                                    width: size
                                    height: size
                                    color: editor.secondary
                                }
                                Text {
                                    objectName: "historyTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: presenter.historyTitle
                                    font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                                    color: editor.secondary
                                }
                            }
                        }
                        Column {
                            objectName: "historyList"
                            visible: presenter.showHistory
                            topPadding: Math.round(6 * editor.scale)
                            spacing: Math.round(4 * editor.scale)
                            Repeater {
                                model: presenter.history
                                delegate: Row {
                                    id: entry
                                    required property string timeText
                                    required property string detail
                                    objectName: "historyEntry"
                                    spacing: Math.round(8 * editor.scale)
                                    Text {
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        width: Math.round(130 * editor.scale)
                                        text: entry.timeText
                                        font.pixelSize: Math.round(Theme.caption2PixelSize * editor.scale)
                                        color: editor.secondary
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        text: entry.detail
                                        font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                                        color: editor.secondary
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        // A session without stems.
        Item {
            objectName: "emptyStemsPlaceholder"
            visible: !presenter.hasStems
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width, Math.round(400 * editor.scale))
                spacing: Math.round(12 * editor.scale)
                // Blue into purple across the symbol.
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.round(40 * editor.scale)
                    height: width
                    StudioIcon {
                        symbol: "waveform.badge.plus"
                        size: parent.width
                        width: size
                        height: size
                        color: Theme.systemBlue
                    }
                    Item {
                        x: parent.width / 2
                        width: parent.width / 2
                        height: parent.height
                        clip: true
                        StudioIcon {
                            x: -parent.x
                            symbol: "waveform.badge.plus"
                            size: parent.height
                            width: size
                            height: size
                            color: Theme.systemPurple
                        }
                    }
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "No stems in this session"
                    font.pixelSize: Math.round(Theme.bodyPixelSize * editor.scale)
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                Text {
                    objectName: "emptyExplanation"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Add audio files here, or split a song into its parts in the Create tab — vocals, drums, bass and the rest arrive as their own lanes, each with its own solo, mute and level."
                    font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                    color: editor.secondary
                }
                SymbolButton {
                    objectName: "addStemsEmptyButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    prominent: true
                    symbol: "plus.circle"
                    text: "Add Stems from Files…"
                    onClicked: presenter.addStems()
                    StudioHelpTip { helpId: "stems.add.empty" }
                }
            }
        }
        Divider {}

        // Footer.
        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            Layout.leftMargin: Math.round(16 * editor.scale)
            Layout.rightMargin: Math.round(16 * editor.scale)
            Layout.topMargin: Math.round(10 * editor.scale)
            Layout.bottomMargin: Math.round(10 * editor.scale)
            SymbolButton {
                objectName: "addStemsButton"
                symbol: "plus.circle"
                text: "Add Stems from Files…"
                onClicked: presenter.addStems()
                StudioHelpTip { helpId: "stems.add" }
            }
            SymbolButton {
                objectName: "openAllButton"
                symbol: "square.grid.3x1.below.line.grid.1x2"
                text: "Open All in Studio"
                enabled: presenter.hasStems
                onClicked: presenter.openAllInStudio()
                StudioHelpTip { helpId: "stems.openAll" }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "stemCount"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: presenter.stemCountText
                font.pixelSize: Math.round(Theme.captionPixelSize * editor.scale)
                color: editor.secondary
            }
        }
    }
}

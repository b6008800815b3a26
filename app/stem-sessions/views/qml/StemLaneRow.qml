pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.StemSessions.Views

// One stem's lane in the session editor: who the stem is (name, kind,
// provenance, missing audio), its waveform under the shared playhead, and its
// mix (level, meter, pan, SOLO, MUTE, menu). Laid out over its presenter.
Item {
    id: row

    required property sessionStemValue stem
    required property string sessionId
    required property sessionStemListValue allStems
    required property bool anySolo
    required property bool missing
    required property StemEngine engine
    required property StemSessionStore store
    required property UndoManager undoManager
    required property StemSeekState seekState
    signal openInStudioRequested()

    readonly property real scale: UiScale.factor
    readonly property alias presenter: presenter

    objectName: "stemLaneRow"
    implicitHeight: Math.round(76 * scale)
    height: implicitHeight

    StemLaneRowPresenter {
        id: presenter
        stem: row.stem
        sessionId: row.sessionId
        allStems: row.allStems
        anySolo: row.anySolo
        missing: row.missing
        engine: row.engine
        store: row.store
        undoManager: row.undoManager
        seekState: row.seekState
        onOpenInStudioRequested: row.openInStudioRequested()
    }

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b,
                       presenter.backgroundOpacity)
        border.width: 1.5
        border.color: presenter.soloed
                      ? Qt.rgba(Theme.systemYellow.r, Theme.systemYellow.g, Theme.systemYellow.b, 0.55)
                      : "transparent"
    }

    // Header column: identity, then the controls.
    Column {
        id: header
        objectName: "headerColumn"
        x: Math.round(10 * row.scale)
        width: Math.round(180 * row.scale) - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(5 * row.scale)

        Row {
            id: identity
            objectName: "identityRow"
            spacing: Math.round(7 * row.scale)
            width: header.width
            ToolTip.text: presenter.provenanceHint
            ToolTip.visible: identityHover.hovered && presenter.provenanceHint.length > 0
            ToolTip.delay: 800
            HoverHandler { id: identityHover }

            Rectangle {
                objectName: "colorBar"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.round(4 * row.scale)
                height: Math.round(26 * row.scale)
                radius: 2
                color: presenter.laneColor
                opacity: presenter.colorBarOpacity
            }
            Column {
                spacing: 1
                width: identity.width - Math.round(11 * row.scale)
                TextField {
                    id: nameField
                    objectName: "stemNameField"
                    width: parent.width
                    placeholderText: "Stem name"
                    Accessible.name: "Stem name"
                    text: presenter.editedName
                    font.pixelSize: Math.round(13 * row.scale)
                    font.weight: Font.DemiBold
                    padding: 0
                    leftPadding: 0
                    background: null
                    color: StudioTokens.text
                    onTextEdited: presenter.editedName = text
                    onAccepted: presenter.submitName()
                }
                Row {
                    objectName: "kindLine"
                    spacing: Math.round(4 * row.scale)
                    Text {
                        objectName: "kindLabel"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: presenter.kindLabel
                        font.pixelSize: Math.round(9 * row.scale)
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.6
                        color: presenter.laneColor
                        opacity: presenter.kindOpacity
                    }
                    StudioIcon {
                        objectName: "generatedMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: presenter.hasGenerationParams
                        symbol: "sparkles"
                        size: Math.round(8 * row.scale)
                        width: size
                        height: size
                        color: Theme.systemPurple
                    }
                    StudioIcon {
                        objectName: "missingMark"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.missing
                        symbol: "exclamationmark.triangle.fill"
                        size: Math.round(8 * row.scale)
                        width: size
                        height: size
                        color: Theme.systemOrange
                    }
                }
            }
        }

        Row {
            objectName: "controlsRow"
            spacing: Math.round(6 * row.scale)
            width: header.width

            Button {
                id: soloButton
                objectName: "soloButton"
                width: Math.round(52 * row.scale)
                height: Math.round(24 * row.scale)
                enabled: !row.missing
                opacity: enabled ? 1 : 0.45
                text: "SOLO"
                Accessible.name: presenter.soloAccessibleName
                font.pixelSize: Math.round(10 * row.scale)
                font.weight: Font.Black
                font.letterSpacing: 0.5
                palette.button: presenter.soloed ? Theme.systemYellow : StudioTokens.panelHi
                palette.buttonText: presenter.soloed ? "black" : StudioTokens.text
                // The keyboard's press is a plain click; the mouse's reads Alt.
                onClicked: presenter.solo(false)
                MouseArea {
                    anchors.fill: parent
                    enabled: soloButton.enabled
                    onClicked: (mouse) => presenter.solo((mouse.modifiers & Qt.AltModifier) !== 0)
                }
                StudioHelpTip { helpId: presenter.soloHelpId }
            }
            Button {
                id: muteButton
                objectName: "muteButton"
                width: Math.round(52 * row.scale)
                height: Math.round(24 * row.scale)
                enabled: !row.missing
                opacity: enabled ? 1 : 0.45
                text: "MUTE"
                Accessible.name: presenter.muteAccessibleName
                font.pixelSize: Math.round(10 * row.scale)
                font.weight: Font.Black
                font.letterSpacing: 0.5
                palette.button: presenter.muted ? Theme.systemRed : StudioTokens.panelHi
                palette.buttonText: StudioTokens.text
                onClicked: presenter.toggleMute()
                StudioHelpTip { helpId: presenter.muteHelpId }
            }
            Item {
                width: Math.max(0, header.width - soloButton.width - muteButton.width
                                - menuButton.width - 3 * Math.round(6 * row.scale))
                height: 1
            }
            ToolButton {
                id: menuButton
                objectName: "rowMenuButton"
                width: Math.round(26 * row.scale)
                height: Math.round(24 * row.scale)
                Accessible.name: "Stem actions"
                flat: true
                contentItem: Item {
                    StudioIcon {
                        anchors.centerIn: parent
                        symbol: "ellipsis.circle"
                        size: Math.round(13 * row.scale)
                        width: size
                        height: size
                        color: StudioTokens.text
                    }
                }
                onClicked: rowMenu.popup(menuButton, 0, menuButton.height)
                StudioHelpTip { helpId: "stems.row.menu" }
                Menu {
                    id: rowMenu
                    objectName: "rowMenu"
                    MenuItem {
                        objectName: "openInStudioItem"
                        text: "Open in Studio"
                        onTriggered: presenter.openInStudio()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "resetLevelItem"
                        text: "Reset Level to 0 dB"
                        onTriggered: presenter.resetGain()
                    }
                    MenuItem {
                        objectName: "centrePanItem"
                        text: "Centre Pan"
                        onTriggered: presenter.centrePan()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "removeItem"
                        text: "Remove from Session"
                        palette.windowText: Theme.systemRed
                        onTriggered: presenter.remove()
                    }
                }
            }
        }
    }

    // The waveform lane between the two columns.
    Item {
        id: lane
        objectName: "waveformLane"
        x: Math.round(180 * row.scale)
        y: Math.round(8 * row.scale)
        width: Math.max(1, row.width - x - Math.round(176 * row.scale))
        height: row.height - 2 * y
        StudioHelpTip { helpId: "stems.lane" }

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.1)
        }
        Text {
            objectName: "missingMessage"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: row.missing
            x: Math.round(8 * row.scale)
            anchors.verticalCenter: parent.verticalCenter
            text: "Audio file missing — this stem will not play or bounce"
            font.pixelSize: Math.round(Theme.caption2PixelSize * row.scale)
            color: Theme.systemOrange
        }
        StemLaneWaveform {
            id: waveform
            objectName: "laneWaveform"
            anchors.fill: parent
            visible: !row.missing
            url: presenter.audioUrl
            color: presenter.laneColor
            widthFraction: presenter.widthFraction
            progress: presenter.progress
            dimmed: presenter.effectivelyMuted
        }
        Rectangle {
            objectName: "lanePlayhead"
            visible: presenter.hasPlayhead
            x: lane.width * presenter.playheadFraction
            width: 1.5
            height: lane.height
            color: Qt.rgba(StudioTokens.text.r, StudioTokens.text.g, StudioTokens.text.b, 0.55)
        }
        // A click is a drag of length zero: press and every move seek the
        // shared state, the release seeks the engine once.
        MouseArea {
            objectName: "laneSeekArea"
            anchors.fill: parent
            onPressed: (mouse) => presenter.seekMoved(mouse.x, lane.width)
            onPositionChanged: (mouse) => presenter.seekMoved(mouse.x, lane.width)
            onReleased: presenter.seekReleased()
            onCanceled: presenter.seekReleased()
        }
    }

    // The mix column.
    Column {
        id: mix
        objectName: "mixColumn"
        x: row.width - Math.round(176 * row.scale) + Math.round(10 * row.scale)
        width: Math.round(156 * row.scale)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(4 * row.scale)

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Math.round(6 * row.scale)
            Slider {
                id: gainSlider
                objectName: "gainSlider"
                width: mix.width - gainReadout.width - parent.spacing
                height: Math.round(18 * row.scale)
                from: -60
                to: 12
                value: presenter.shownGainDB
                Accessible.name: "Level of " + row.stem.displayName
                onMoved: presenter.gainMoved(value)
                onPressedChanged: if (!pressed) presenter.gainReleased()
                StudioHelpTip { helpId: "stems.gain" }
            }
            Item {
                id: gainReadout
                objectName: "gainReadout"
                width: Math.round(56 * row.scale)
                height: gainSlider.height
                Text {
                    objectName: "gainText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: presenter.gainText
                    font.pixelSize: Math.round(Theme.captionPixelSize * row.scale)
                    color: Theme.secondaryText
                    opacity: presenter.readoutOpacity
                }
                TapHandler { onDoubleTapped: presenter.resetGain() }
                StudioHelpTip { helpId: "stems.gain.reset" }
            }
        }
        LevelMeterBar {
            objectName: "stemMeter"
            width: mix.width
            height: Math.round(6 * row.scale)
            levels: presenter.levels
            StudioHelpTip { helpId: "stems.meter" }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Math.round(6 * row.scale)
            Slider {
                id: panSlider
                objectName: "panSlider"
                width: mix.width - panReadout.width - parent.spacing
                height: Math.round(14 * row.scale)
                from: -1
                to: 1
                value: presenter.shownPan
                Accessible.name: "Pan of " + row.stem.displayName
                onMoved: presenter.panMoved(value)
                onPressedChanged: if (!pressed) presenter.panReleased()
                StudioHelpTip { helpId: "stems.pan" }
            }
            Item {
                id: panReadout
                objectName: "panReadout"
                width: Math.round(34 * row.scale)
                height: panSlider.height
                Text {
                    objectName: "panText"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: presenter.panText
                    font.pixelSize: Math.round(Theme.caption2PixelSize * row.scale)
                    color: Theme.secondaryText
                    opacity: presenter.readoutOpacity
                }
                TapHandler { onDoubleTapped: presenter.centrePan() }
                StudioHelpTip { helpId: "stems.pan.center" }
            }
        }
    }
}

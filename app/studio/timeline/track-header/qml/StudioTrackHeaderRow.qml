import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Timeline.TrackHeader

// The header of one track row: swatch, name (renamed in place), take-lane
// expander and instrument slot; mute, solo, arm, automation, volume, colour
// and height; the origin. Its own state is only an unfinished rename, which
// ends unsent when the row comes to show another track.
Rectangle {
    id: row

    required property var header
    required property string trackId
    required property real rowHeight
    required property StudioTrackHeaderColumnModel columnModel

    property bool editing: false
    property string editedName: ""

    function beginRename() {
        row.editedName = row.header.name
        row.editing = true
    }
    // Return reaches the field only while it is open for this row's track.
    function commitRename() {
        if (!row.editing)
            return
        row.columnModel.rename(row.trackId, row.editedName)
        row.editing = false
    }
    function run(action, argument, checked) {
        row.columnModel.trigger(row.trackId, action, argument, checked)
    }

    onTrackIdChanged: row.editing = false
    onEditingChanged: if (!row.editing) nameField.focus = false

    height: row.rowHeight
    color: StudioTokens.panel

    Accessible.role: Accessible.Grouping
    Accessible.name: row.header.accessibleName
    Accessible.description: row.header.accessibleValue
                            + (rowTip.hint.length > 0 ? ". " + rowTip.hint : "")

    StudioHelpTip {
        id: rowTip
        helpId: "trackHeader.row"
        describesParent: false
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: rowMenu.popup()
    }
    StudioLazyHeaderMenu {
        id: rowMenu
        objectName: "rowMenu"
        entries: row.header.rowMenu
        onChosen: (action, argument, checked) => row.run(action, argument, checked)
    }

    Column {
        id: lines
        x: 9
        y: 7
        width: row.width - 18
        spacing: 5

        // What the swatch, the expander, the gaps and the spacer leave of the
        // first line for the name and the instrument slot together.
        readonly property real shareRoom: Math.max(0, lines.width - 8 - 6 * 3 - 4
                                                   - (expander.visible ? 16 + 6 : 0))
        // The name's part: all it needs beside the slot's natural width; else
        // a stem badge keeps its natural width and the name takes the rest,
        // while an instrument chip gives way until the name has half the line.
        readonly property real nameRoom: {
            const beside = Math.max(0, lines.shareRoom - slotItem.implicitWidth)
            if (slotItem.kind === "stemBadge")
                return Math.min(nameText.implicitWidth, beside)
            return Math.min(nameText.implicitWidth, Math.max(beside, lines.shareRoom / 2))
        }

        RowLayout {
            width: lines.width
            spacing: 6

            Rectangle {
                objectName: "stemSwatch"
                implicitWidth: 8
                implicitHeight: 8
                radius: 3
                color: row.header.stemColor
            }
            Text {
                id: nameText
                objectName: "trackName"
                visible: !row.editing
                // Its natural width, up to its share of the line; longer
                // names are cut short.
                Layout.preferredWidth: lines.nameRoom
                text: row.header.name
                font.pixelSize: 12
                font.bold: true
                color: StudioTokens.text
                elide: Text.ElideRight
                TapHandler { onDoubleTapped: row.beginRename() }
            }
            TextField {
                id: nameField
                objectName: "trackNameField"
                visible: row.editing
                Layout.fillWidth: true
                Layout.maximumWidth: 120
                padding: 0
                background: null
                placeholderText: "Track name"
                font.pixelSize: 12
                font.bold: true
                color: StudioTokens.text
                text: row.editedName
                onTextEdited: row.editedName = nameField.text
                onAccepted: row.commitRename()
                Keys.onEscapePressed: row.editing = false
                onVisibleChanged: if (visible) {
                    row.editedName = row.header.name
                    nameField.text = row.editedName
                    nameField.forceActiveFocus()
                }
            }
            Item {
                id: expander
                objectName: "takeExpander"
                visible: row.header.showExpander
                implicitWidth: 16
                implicitHeight: 16
                Accessible.role: Accessible.Button
                Accessible.name: row.header.expanderLabel
                Accessible.description: expanderTip.hint
                Accessible.onPressAction: row.columnModel.toggleTakeLane(row.trackId)
                StudioHeaderSymbol {
                    anchors.centerIn: parent
                    name: "chevron.right"
                    color: StudioTokens.faint
                }
                TapHandler { onTapped: row.columnModel.toggleTakeLane(row.trackId) }
                StudioHelpTip {
                    id: expanderTip
                    helpId: "trackHeader.takes.show"
                    describesParent: false
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 4
                Layout.preferredWidth: 4
            }
            StudioInstrumentSlot {
                id: slotItem
                Layout.preferredWidth: Math.min(implicitWidth,
                                                Math.max(0, lines.shareRoom - lines.nameRoom))
                slotData: row.header.slot
                trackName: row.header.name
                onOpenPanel: row.columnModel.openInstrumentPanel(row.trackId)
                onChosen: (action, argument) => row.run(action, argument, false)
            }
        }

        Row {
            spacing: 4
            height: 16

            StudioHeaderGlyphButton {
                objectName: "muteButton"
                glyph: row.header.mute.glyph
                on: row.header.mute.on
                accessibleName: row.header.mute.accessibleName
                helpId: row.header.mute.helpId
                onClicked: row.columnModel.toggleMute(row.trackId)
            }
            StudioHeaderGlyphButton {
                objectName: "soloButton"
                glyph: row.header.solo.glyph
                on: row.header.solo.on
                accessibleName: row.header.solo.accessibleName
                helpId: row.header.solo.helpId
                onClicked: row.columnModel.toggleSolo(row.trackId)
            }
            StudioHeaderGlyphButton {
                objectName: "armButton"
                family: "arm"
                symbol: row.header.arm.glyph
                on: row.header.arm.on
                accessibleName: row.header.arm.accessibleName
                helpId: row.header.arm.helpId
                onClicked: row.columnModel.toggleArm(row.trackId)
            }
            StudioHeaderGlyphButton {
                objectName: "automationButton"
                family: "automation"
                glyph: row.header.automation.glyph
                on: row.header.automation.on
                accessibleName: row.header.automation.accessibleName
                helpId: row.header.automation.helpId
                onClicked: automationMenu.popup()
                StudioLazyHeaderMenu {
                    id: automationMenu
                    objectName: "automationMenu"
                    entries: row.header.automationMenu
                    onChosen: (action, argument, checked) => row.run(action, argument, checked)
                }
            }
            Item {
                id: sliver
                objectName: "volumeSliver"
                // What the fixed-width controls leave of the line. At the
                // column's 150 points that is less than nothing: the sliver
                // keeps the knob's own width, the swatch gives up its side
                // space and the line runs into the trailing inset.
                width: Math.max(9, lines.width - 4 * 20 - colorItem.width - 16 - 6 * 4)
                height: 16
                Accessible.ignored: true
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: sliver.width
                    height: 3
                    radius: 1.5
                    color: StudioTokens.stroke
                }
                Rectangle {
                    objectName: "volumeKnob"
                    anchors.verticalCenter: parent.verticalCenter
                    x: row.columnModel.knobX(row.header.volumeDB, sliver.width)
                    width: 9
                    height: 9
                    radius: 4.5
                    color: StudioTokens.dim
                }
                StudioHelpTip { helpId: "trackHeader.volume"; describesParent: false }
            }
            Item {
                id: colorItem
                objectName: "colorButton"
                width: lines.width >= 4 * 20 + 18 + 16 + 6 * 4 + 9 ? 18 : 10
                height: 16
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: row.header.colorLabel
                Accessible.description: colorTip.hint
                Accessible.onPressAction: colorMenu.popup()
                Rectangle {
                    objectName: "colorSwatch"
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: row.header.swatch
                }
                TapHandler { onTapped: colorMenu.popup() }
                StudioHelpTip { id: colorTip; helpId: "trackHeader.color"; describesParent: false }
                StudioLazyHeaderMenu {
                    id: colorMenu
                    objectName: "colorMenu"
                    entries: row.header.colorMenu
                    onChosen: (action, argument, checked) => row.run(action, argument, checked)
                }
            }
            Item {
                objectName: "heightButton"
                width: 16
                height: 16
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: row.header.heightLabel
                Accessible.description: heightTip.hint
                Accessible.onPressAction: heightMenu.popup()
                Text {
                    anchors.centerIn: parent
                    text: "H"
                    font.pixelSize: 9
                    font.weight: Font.Black
                    color: StudioTokens.dim
                }
                TapHandler { onTapped: heightMenu.popup() }
                StudioHelpTip { id: heightTip; helpId: "trackHeader.height"; describesParent: false }
                StudioLazyHeaderMenu {
                    id: heightMenu
                    objectName: "heightMenu"
                    entries: row.header.heightMenu
                    onChosen: (action, argument, checked) => row.run(action, argument, checked)
                }
            }
        }

        Item {
            objectName: "originNote"
            visible: row.header.hasOrigin
            width: originLine.implicitWidth
            height: 12
            Accessible.ignored: true
            Row {
                id: originLine
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                StudioHeaderSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.header.originSymbol
                    color: StudioTokens.faint
                }
                Text {
                    objectName: "originText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.header.originText
                    font.pixelSize: 10  // 9.5, to the whole pixel a size takes
                    color: StudioTokens.faint
                }
            }
            StudioHelpTip { helpId: row.header.originHelpId; describesParent: false }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: StudioTokens.strokeSoft
    }
}

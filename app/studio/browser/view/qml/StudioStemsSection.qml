pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Browser.View

// The project's audio tracks with solo, mute and a level in 1 dB steps, or
// the note saying why there is nothing to list.
Item {
    id: section
    required property var viewModel

    StudioStemsModel { id: stems; viewModel: section.viewModel }

    component StepButton: Button {
        id: step
        required property string glyph
        implicitWidth: 26
        implicitHeight: 20
        padding: 0
        contentItem: StudioIcon {
            symbol: step.glyph
            color: step.enabled ? StudioTokens.dim : StudioTokens.faint
        }
        background: Rectangle { radius: 4; color: StudioTokens.panelHi }
        StudioHelpTip { helpId: "browser.stem.level.step" }
    }
    component StemChip: Button {
        id: chip
        required property bool on
        required property color tint
        implicitWidth: 26
        implicitHeight: 20
        padding: 0
        font.pixelSize: 10
        font.weight: Font.Black
        contentItem: Text {
            text: chip.text
            font: chip.font
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: chip.on ? StudioTokens.bg : StudioTokens.dim
        }
        background: Rectangle { radius: 4; color: chip.on ? chip.tint : StudioTokens.panelHi }
        Accessible.checked: on
    }

    Text {
        id: heading
        text: "PROJECT STEMS"
        font.pixelSize: 9
        font.bold: true
        color: StudioTokens.dim
    }
    Text {
        objectName: "stemsNote"
        visible: text.length > 0
        anchors.top: heading.bottom
        anchors.topMargin: 6
        width: section.width
        wrapMode: Text.WordWrap
        text: stems.emptyReason
        font.pixelSize: 10
        color: StudioTokens.faint
    }
    ListView {
        objectName: "stemsList"
        visible: stems.emptyReason.length === 0
        anchors.top: heading.bottom
        anchors.topMargin: 6
        anchors.bottom: section.bottom
        width: section.width
        clip: true
        spacing: 6
        model: stems
        delegate: Column {
            id: row
            required property int index
            required property string trackId
            required property string name
            required property int stemKind
            required property bool soloed
            required property bool muted
            required property string levelText
            required property bool downEnabled
            required property bool upEnabled
            required property string accessibleName
            objectName: "stem." + name
            width: ListView.view.width
            spacing: 3
            Accessible.role: Accessible.Grouping
            Accessible.name: accessibleName
            Row {
                spacing: 4
                width: row.width
                Rectangle {
                    width: 6
                    height: 6
                    radius: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: [StudioTokens.stemVocals, StudioTokens.stemDrums, StudioTokens.stemBass,
                            StudioTokens.stemOther, StudioTokens.stemImported][row.stemKind]
                }
                Text {
                    width: row.width - 6 - 2 * 26 - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: StudioTokens.text
                }
                StemChip {
                    objectName: "solo"
                    text: "S"
                    on: row.soloed
                    tint: StudioTokens.cyan
                    Accessible.name: "Solo " + row.name
                    onClicked: stems.toggleSolo(row.index)
                    StudioHelpTip { helpId: "browser.stem.solo" }
                }
                StemChip {
                    objectName: "mute"
                    text: "M"
                    on: row.muted
                    tint: StudioTokens.purple
                    Accessible.name: "Mute " + row.name
                    onClicked: stems.toggleMute(row.index)
                    StudioHelpTip { helpId: "browser.stem.mute" }
                }
            }
            Row {
                spacing: 4
                StepButton {
                    objectName: "down"
                    glyph: "minus"
                    enabled: row.downEnabled
                    Accessible.name: "Turn " + row.name + " down"
                    onClicked: stems.step(row.index, -1)
                }
                Text {
                    width: Math.max(46, implicitWidth)
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: row.levelText
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: StudioTokens.text
                    StudioHelpTip { helpId: "browser.stem.level" }
                }
                StepButton {
                    objectName: "up"
                    glyph: "plus"
                    enabled: row.upEnabled
                    Accessible.name: "Turn " + row.name + " up"
                    onClicked: stems.step(row.index, 1)
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Inspector

// For each stem of the audition a row of variant buttons: which variant's
// take that stem uses when the audition is committed. Nothing below two stems.
Rectangle {
    id: mix
    required property StudioInspectorPresenter rules
    readonly property bool shown: rules.stemRows.length >= 2

    visible: shown
    implicitHeight: shown ? stack.implicitHeight + 16 : 0
    color: StudioTokens.panelHi
    radius: 8
    border.width: 1
    border.color: StudioTokens.stroke

    Column {
        id: stack
        x: 8
        y: 8
        width: mix.width - 16
        spacing: 5

        Text {
            text: "PER-STEM MIX"
            font.pixelSize: 9
            font.bold: true
            font.letterSpacing: 1
            color: StudioTokens.faint
        }
        Repeater {
            model: mix.rules.stemRows
            Row {
                id: stemRow
                required property var modelData
                objectName: "stem." + modelData.stem
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 2
                    color: stemRow.modelData.color
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 52
                    text: stemRow.modelData.name
                    font.pixelSize: 11
                    color: StudioTokens.dim
                    elide: Text.ElideRight
                }
                Repeater {
                    model: stemRow.modelData.buttons
                    AbstractButton {
                        id: variantButton
                        required property var modelData
                        objectName: "stem." + stemRow.modelData.stem + "." + modelData.number
                        readonly property bool lit: modelData.lit
                        width: 18
                        height: 18
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.accessibleName
                        Accessible.description: modelData.accessibleValue
                        onClicked: mix.rules.pickStemVariant(stemRow.modelData.stem, modelData.variant)
                        background: Rectangle {
                            radius: 5
                            color: variantButton.lit
                                   ? Qt.rgba(stemRow.modelData.color.r, stemRow.modelData.color.g,
                                             stemRow.modelData.color.b, 0.9)
                                   : StudioTokens.bg
                            border.width: 1
                            border.color: variantButton.lit ? stemRow.modelData.color : StudioTokens.stroke
                        }
                        contentItem: Text {
                            text: variantButton.modelData.number
                            font.pixelSize: 10
                            font.bold: true
                            font.family: "monospace"
                            color: variantButton.lit ? "white" : StudioTokens.dim
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
        Text {
            text: "Pick a take per stem, then Commit."
            font.pixelSize: 9
            color: StudioTokens.faint
        }
    }
}

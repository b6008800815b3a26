pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Inspector

// The takes of an open audition: the original and every variant, picked by
// click (or the window's keys 1-9 and A), the per-stem mix, and Commit or
// Discard.
Column {
    id: panel
    required property StudioInspectorPresenter rules

    spacing: 10

    PanelTitle {
        objectName: "auditionTitle"
        width: parent.width
        title: panel.rules.auditionTitle
        hint: panel.rules.auditionHint
    }

    Column {
        width: parent.width
        spacing: 5
        Repeater {
            model: panel.rules.takeRows
            AbstractButton {
                id: take
                required property var modelData
                readonly property bool picked: modelData.picked
                objectName: "take." + modelData.key
                width: parent.width
                implicitHeight: Math.max(18, takeLabel.implicitHeight) + 12
                contentItem: null
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName
                Accessible.description: [modelData.accessibleValue, takeTip.hint]
                                        .filter(s => s.length > 0).join(". ")
                onClicked: {
                    if (modelData.variant < 0)
                        panel.rules.pickOriginal()
                    else
                        panel.rules.pickVariant(modelData.variant)
                }
                StudioHelpTip {
                    id: takeTip
                    helpId: "inspector.audition.take"
                    describesParent: false
                }
                background: Rectangle {
                    radius: 8
                    color: take.picked
                           ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g, StudioTokens.purple.b, 0.14)
                           : StudioTokens.panelHi
                    border.width: 1
                    border.color: take.picked ? StudioTokens.purple : StudioTokens.stroke
                }
                Item {
                    anchors.fill: parent
                    Rectangle {
                        id: keyBadge
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        radius: 5
                        color: take.picked ? StudioTokens.purple : StudioTokens.panelHi
                        Text {
                            anchors.centerIn: parent
                            text: take.modelData.key
                            font.pixelSize: 10
                            font.bold: true
                            font.family: "monospace"
                            color: take.picked ? "white" : StudioTokens.dim
                        }
                    }
                    Text {
                        id: takeLabel
                        anchors.left: keyBadge.right
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: take.modelData.label
                        font.pixelSize: 12
                        font.bold: take.picked
                        color: take.picked ? StudioTokens.text : StudioTokens.dim
                    }
                    StudioIcon {
                        objectName: "pickedWave"
                        visible: take.picked
                        anchors.right: parent.right
                        anchors.rightMargin: 9
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "waveform"
                        size: 10
                        color: StudioTokens.cyan
                    }
                }
            }
        }
    }

    StudioPerStemMixView {
        objectName: "perStemMix"
        width: parent.width
        rules: panel.rules
    }

    Row {
        width: parent.width
        spacing: 8
        GrayButton {
            objectName: "discardButton"
            width: (parent.width - 8) / 2
            title: "Discard"
            onClicked: panel.rules.discard()
            StudioHelpTip { helpId: "inspector.audition.discard" }
        }
        ShimmerButton {
            objectName: "commitButton"
            width: (parent.width - 8) / 2
            title: "Commit"
            onClicked: panel.rules.commit()
            StudioHelpTip { helpId: "inspector.audition.commit" }
        }
    }

    Row {
        objectName: "finalizingRow"
        visible: panel.rules.finalizing
        width: parent.width
        spacing: 6
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            running: panel.rules.finalizing
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 20
            text: panel.rules.statusNote
            font.pixelSize: 10
            color: StudioTokens.faint
            wrapMode: Text.Wrap
        }
    }
    Text {
        objectName: "auditionNote"
        visible: !panel.rules.finalizing
        width: parent.width
        text: panel.rules.statusNote
        font.pixelSize: 10
        color: StudioTokens.faint
        wrapMode: Text.Wrap
    }
}

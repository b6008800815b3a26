import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Keyboard

// The piano strip at the bottom of the studio: a rail of controls on the
// left, the playable keys on the right. Every value comes from the
// controller and the view model; the pane keeps none of its own.
Rectangle {
    id: pane
    property alias controller: rules.controller
    property alias model: rules.model
    required property real paneHeight
    readonly property alias presenter: rules

    implicitHeight: paneHeight
    color: StudioTokens.panel
    clip: true

    Accessible.role: Accessible.Grouping
    Accessible.name: "On-screen keyboard"

    StudioOnScreenKeyboardPresenter {
        id: rules
        active: pane.visible && pane.Window.window !== null
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            id: rail
            objectName: "keyboardRail"
            // 186 wide with its margins.
            Layout.preferredWidth: 166
            Layout.maximumWidth: 166
            Layout.fillHeight: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 5

            RowLayout {
                spacing: 5
                Layout.fillWidth: true

                Button {
                    id: keepButton
                    objectName: "keyboardKeep"
                    Layout.fillWidth: true
                    enabled: rules.canKeep
                    padding: 0
                    topPadding: 5
                    bottomPadding: 5
                    onClicked: rules.keep()
                    Accessible.name: rules.keepAccessibleLabel
                    background: Rectangle {
                        radius: 5
                        color: rules.canKeep ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                       StudioTokens.purple.b, 0.3)
                                             : StudioTokens.panelHi
                        border.width: 0.8
                        border.color: rules.canKeep ? StudioTokens.purple : StudioTokens.stroke
                    }
                    contentItem: StudioKeyboardKeepFace { label: rules.keepLabel }
                    StudioInlineHelpTip { terse: rules.keepHelp; teaching: rules.keepHelp }
                }
                Button {
                    id: trashButton
                    objectName: "keyboardTrash"
                    enabled: rules.canKeep
                    padding: 0
                    topPadding: 5
                    bottomPadding: 5
                    leftPadding: 7
                    rightPadding: 7
                    onClicked: rules.discard()
                    Accessible.name: rules.trashAccessibleLabel
                    background: Rectangle {
                        radius: 5
                        color: rules.canKeep ? Qt.rgba(StudioTokens.warn.r, StudioTokens.warn.g,
                                                       StudioTokens.warn.b, 0.22)
                                             : StudioTokens.panelHi
                        border.width: 0.8
                        border.color: rules.canKeep ? StudioTokens.warn : StudioTokens.stroke
                    }
                    contentItem: StudioIcon {
                        symbol: "trash"
                        size: 10
                        color: StudioTokens.text
                    }
                    StudioInlineHelpTip {
                        terse: rules.trashHelp
                        teaching: rules.trashHelp
                        describesParent: false
                    }
                    // The spoken hint is the button's own, whatever the verbosity.
                    Accessible.description: rules.trashAccessibleHint
                }
            }

            RowLayout {
                spacing: 4
                StudioKeyboardRailButton {
                    objectName: "keyboardOctaveDown"
                    symbol: "chevron.left"
                    iconSize: 9
                    enabled: rules.canShiftDown
                    help: "Down an octave (Z)"
                    spoken: "Down an octave"
                    onClicked: rules.shiftOctave(-1)
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "keyboardBaseName"
                    Layout.minimumWidth: 34
                    horizontalAlignment: Text.AlignHCenter
                    text: rules.baseName
                    font.family: "monospace"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: StudioTokens.dim
                }
                StudioKeyboardRailButton {
                    objectName: "keyboardOctaveUp"
                    symbol: "chevron.right"
                    iconSize: 9
                    enabled: rules.canShiftUp
                    help: "Up an octave (X)"
                    spoken: "Up an octave"
                    onClicked: rules.shiftOctave(1)
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "keyboardTopName"
                    text: rules.topName
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: StudioTokens.faint
                }
            }

            RowLayout {
                spacing: 4
                StudioKeyboardRailButton {
                    objectName: "keyboardFewer"
                    symbol: "minus"
                    iconSize: 8
                    enabled: rules.canShowFewer
                    help: "Show one octave fewer"
                    spoken: "Show one octave fewer"
                    onClicked: rules.showFewer()
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "keyboardSpan"
                    Layout.minimumWidth: 34
                    horizontalAlignment: Text.AlignHCenter
                    text: rules.spanText
                    font.family: "monospace"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: StudioTokens.dim
                }
                StudioKeyboardRailButton {
                    objectName: "keyboardMore"
                    symbol: "plus"
                    iconSize: 8
                    enabled: rules.canShowMore
                    help: "Show one octave more"
                    spoken: "Show one octave more"
                    onClicked: rules.showMore()
                }
                Button {
                    id: fitButton
                    objectName: "keyboardFit"
                    // The flag lives in the controller; the button only shows it.
                    Accessible.checkable: true
                    Accessible.checked: rules.fitOn
                    padding: 0
                    leftPadding: 5
                    rightPadding: 5
                    topPadding: 2
                    bottomPadding: 2
                    onClicked: rules.toggleFit()
                    Accessible.name: rules.fitAccessibleLabel
                    background: Rectangle {
                        radius: 4
                        color: rules.fitOn ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                     StudioTokens.purple.b, 0.3)
                                           : StudioTokens.panelHi
                        border.width: 0.8
                        border.color: rules.fitOn ? StudioTokens.purple : StudioTokens.stroke
                    }
                    contentItem: Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "Fit"
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: StudioTokens.text
                    }
                    StudioInlineHelpTip { terse: rules.fitHelp; teaching: rules.fitHelp }
                }
            }

            Item {
                objectName: "keyboardVelocityRow"
                Layout.fillWidth: true
                implicitHeight: velocityRow.implicitHeight
                RowLayout {
                    id: velocityRow
                    anchors.fill: parent
                    spacing: 5
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: "Vel"
                        font.pixelSize: 9
                        color: StudioTokens.faint
                    }
                    Slider {
                        id: velocitySlider
                        objectName: "keyboardVelocity"
                        Layout.fillWidth: true
                        implicitHeight: 16
                        from: 32
                        to: 118
                        value: rules.velocity
                        onMoved: rules.setVelocityFromSlider(value)
                        Accessible.name: "Velocity"
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "keyboardVelocityValue"
                        Layout.preferredWidth: 22
                        horizontalAlignment: Text.AlignRight
                        text: rules.velocity
                        font.family: "monospace"
                        font.pixelSize: 9
                        color: StudioTokens.dim
                    }
                }
                StudioInlineHelpTip {
                    readonly property string words: "How hard the computer keys play. A mouse click gets its velocity from where on the key you click — nearer the front is louder."
                    terse: words
                    teaching: words
                    describesParent: false
                }
            }

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "keyboardSilent"
                visible: rules.silent
                text: "Silent build"
                font.pixelSize: 9
                color: StudioTokens.warn
                StudioInlineHelpTip {
                    readonly property string words: "This build is running on the mock engine, so the keys draw but make no sound."
                    terse: words
                    teaching: words
                }
            }

            Item { Layout.fillHeight: true }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: StudioTokens.stroke
        }

        StudioKeyboardKeys {
            id: keys
            objectName: "keyboardKeys"
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: rules.controller
            // One node with a child for each key drawn.
            Accessible.role: Accessible.Grouping
            Accessible.name: "Keys"
        }
    }

    // The line over the pane's top edge.
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: StudioTokens.stroke
    }
}

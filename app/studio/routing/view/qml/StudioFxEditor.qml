pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Routing.View
import Velkor.Studio.Palette
import Velkor.Studio.Mixer

// The selected effect: kind, bypass, key source, delete, one knob or switch a
// parameter with "clear" under a stored value, the latency and automation
// notes. Everything shown and done goes through the editor's presenter.
Column {
    id: editor

    property StudioFxEditorPresenter presenter: null
    property int refusals: 0
    // One adaptive column: as many cells of 58 to 78 points as fit, 4 apart.
    readonly property int columns: Math.max(1, Math.floor((width + 4) / (58 + 4)))
    readonly property real cellWidth: Math.min(78, (width - 4 * (columns - 1)) / columns)

    spacing: 6

    Item {
        width: editor.width
        height: 18

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Text {
                objectName: "fxTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: editor.presenter ? editor.presenter.title : ""
                font.pixelSize: 9
                font.weight: Font.Black
                font.letterSpacing: 0.8
                color: StudioTokens.faint
            }
            StudioRoutingButton {
                objectName: "fxBypass"
                readonly property bool bypassed: editor.presenter ? editor.presenter.bypassed : false
                anchors.verticalCenter: parent.verticalCenter
                height: 18
                inset: 7
                text: editor.presenter ? editor.presenter.bypassText : ""
                textColor: bypassed ? StudioTokens.faint : StudioTokens.good
                fill: bypassed ? StudioTokens.panelHi
                               : Qt.rgba(StudioTokens.good.r, StudioTokens.good.g, StudioTokens.good.b, 0.18)
                outline: bypassed ? StudioTokens.stroke
                                  : Qt.rgba(StudioTokens.good.r, StudioTokens.good.g, StudioTokens.good.b, 0.5)
                helpId: editor.presenter ? editor.presenter.bypassHelpID : ""
                accessibleName: editor.presenter ? editor.presenter.bypassAccessibleLabel : ""
                accessibleValue: bypassed ? "bypassed" : "active"
                onClicked: editor.presenter.toggleBypass()
            }
            StudioRoutingButton {
                id: keyButton
                objectName: "fxKey"
                visible: editor.presenter ? editor.presenter.keyShown : false
                anchors.verticalCenter: parent.verticalCenter
                inset: 0
                text: editor.presenter ? editor.presenter.keyText : ""
                textColor: StudioTokens.dim
                helpId: "routing.sidechain"
                accessibleName: "Sidechain key source"
                onClicked: keyMenu.popup(keyButton, 0, keyButton.height)

                Component {
                    id: keyItem
                    MenuItem {
                        property string source
                        onTriggered: editor.presenter.chooseKey(source)
                    }
                }

                Menu {
                    id: keyMenu
                    objectName: "fxKeyMenu"
                    // Items made from the checks at the moment it opens.
                    property var made: []
                    onAboutToShow: {
                        for (const old of made) {
                            removeItem(old)  // which destroys it
                        }
                        const entries = editor.presenter.keyItems()
                        const fresh = []
                        for (let i = 0; i < entries.length; ++i) {
                            const item = keyItem.createObject(keyButton, {
                                text: entries[i].text, enabled: entries[i].enabled,
                                source: entries[i].source })
                            addItem(item)
                            fresh.push(item)
                        }
                        made = fresh
                    }
                    MenuItem {
                        text: "Internal (its own input)"
                        onTriggered: editor.presenter.clearKey()
                    }
                    MenuSeparator {}
                }
            }
        }
        StudioRoutingButton {
            objectName: "fxDelete"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "DELETE"
            textColor: StudioTokens.bad
            outline: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.5)
            helpId: "routing.fxDelete"
            accessibleName: editor.presenter ? editor.presenter.deleteAccessibleLabel : ""
            onClicked: editor.presenter.deleteFx()
        }
    }

    Text {
        objectName: "fxLatency"
        visible: text.length > 0
        width: editor.width
        text: editor.presenter ? editor.presenter.latencyNote : ""
        font.pixelSize: 9
        color: StudioTokens.warn
        wrapMode: Text.WordWrap
    }

    Grid {
        objectName: "fxParams"
        columns: editor.columns
        columnSpacing: 4
        rowSpacing: 4

        Repeater {
            model: editor.presenter ? editor.presenter.params : null
            delegate: Column {
                id: cell
                required property string key
                required property string label
                required property bool isSwitch
                required property real value
                required property string valueText
                required property bool stored
                required property color accent
                required property string helpID
                required property real minValue
                required property real maxValue
                required property real defaultValue
                required property string unit
                required property string clearLabel
                objectName: "param." + key
                width: editor.cellWidth
                spacing: 2

                // A cell is a knob or a switch; the other stays hidden.
                StudioKnob {
                    objectName: "paramKnob"
                    visible: !cell.isSwitch
                    anchors.horizontalCenter: parent.horizontalCenter
                    value: cell.value
                    lower: cell.minValue
                    upper: cell.maxValue
                    resetValue: cell.defaultValue
                    label: cell.label
                    unit: cell.unit
                    accent: cell.accent
                    format: (v) => editor.presenter ? editor.presenter.formatParam(cell.key, v) : ""
                    helpId: cell.helpID
                    refusals: editor.refusals
                    // Room for "-24.0 dB" in the typed box.
                    Component.onCompleted: presenter.field.fieldWidth = 48
                    onCommitted: (v) => editor.presenter.commitParam(cell.key, v)
                }
                Item {
                    objectName: "paramSwitch"
                    visible: cell.isSwitch
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 46
                    height: switchFace.height
                    Column {
                        id: switchFace
                        spacing: 2
                        Rectangle {
                            width: 46
                            height: 22
                            radius: 4
                            color: StudioTokens.panelHi
                            border.width: 1
                            border.color: StudioTokens.stroke
                            Text {
                                anchors.centerIn: parent
                                text: cell.valueText
                                font.pixelSize: 9
                                font.weight: Font.Black
                                color: StudioTokens.text
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: cell.label
                            font.pixelSize: 7
                            font.weight: Font.Bold
                            color: StudioTokens.faint
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: editor.presenter.toggleSwitch(cell.key)
                    }
                    StudioHelpTip { helpId: cell.helpID }
                    Accessible.role: Accessible.Button
                    Accessible.name: cell.label
                    Accessible.description: cell.valueText
                    Accessible.onPressAction: editor.presenter.toggleSwitch(cell.key)
                }
                Item {
                    width: cell.width
                    height: 10
                    StudioRoutingButton {
                        objectName: "paramClear"
                        anchors.centerIn: parent
                        visible: cell.stored
                        height: 10
                        inset: 2
                        text: "clear"
                        fontSize: 7
                        fontWeight: Font.DemiBold
                        textColor: StudioTokens.faint
                        helpId: "routing.fxParamClear"
                        accessibleName: cell.clearLabel
                        onClicked: editor.presenter.clearParam(cell.key)
                    }
                }
            }
        }
    }

    Text {
        id: automation
        objectName: "fxAutomation"
        visible: text.length > 0
        width: editor.width
        text: editor.presenter ? editor.presenter.automationNote : ""
        font.pixelSize: 8
        color: StudioTokens.faint
        wrapMode: Text.WordWrap
        HoverHandler { id: automationHover }
        ToolTip.visible: automationHover.hovered
        ToolTip.delay: 800
        ToolTip.text: text
        Accessible.role: Accessible.StaticText
        Accessible.name: editor.presenter ? editor.presenter.automationAccessibleLabel : ""
        Accessible.description: text
    }
}

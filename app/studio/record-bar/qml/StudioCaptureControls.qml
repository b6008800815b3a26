pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.RecordBar

// The count-in chooser (Off, 1, 2, 4) and the loop-record toggle, 10 points
// apart, at their natural sizes.
Row {
    id: capture

    required property StudioRecordBarPresenter presenter
    required property var faces

    readonly property var countIn: faces.countIn || ({ chips: [], enabled: false })
    readonly property var loop: faces.loop || ({ title: "Loop", on: false, enabled: false })

    spacing: 10

    Row {
        id: countInRow
        objectName: "countIn"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        enabled: capture.countIn.enabled === true
        opacity: enabled ? 1 : 0.5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "COUNT-IN"
            font.pixelSize: 8
            font.weight: Font.Black
            font.letterSpacing: 0.6
            color: StudioTokens.faint
            Accessible.ignored: true
        }
        Repeater {
            model: capture.countIn.chips
            AbstractButton {
                id: chip
                required property var modelData
                objectName: "countIn." + modelData.title
                y: (countInRow.height - height) / 2
                width: modelData.beats === 0 ? 24 : 18
                height: 18
                focusPolicy: Qt.NoFocus
                readonly property bool selected: modelData.selected === true
                background: Rectangle {
                    radius: 4
                    color: chip.selected ? StudioTokens.purple : StudioTokens.panelHi
                    border.width: 1
                    border.color: chip.selected ? StudioTokens.purple : StudioTokens.stroke
                }
                contentItem: Text {
                    text: chip.modelData.title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 10
                    font.bold: true
                    color: chip.selected ? "white" : StudioTokens.dim
                    Accessible.ignored: true
                }
                onClicked: capture.presenter.chooseCountIn(modelData.beats)
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: chip.selected
                Accessible.onPressAction: if (chip.enabled) capture.presenter.chooseCountIn(modelData.beats)
            }
        }
        StudioHelpTip { helpId: "record.countIn"; describesParent: false }
    }

    AbstractButton {
        id: loopToggle
        objectName: "loopToggle"
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool on: capture.loop.on === true
        enabled: capture.loop.enabled === true
        opacity: enabled ? 1 : 0.5
        focusPolicy: Qt.NoFocus
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        background: Rectangle {
            radius: 5
            color: loopToggle.on ? Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.14)
                                 : StudioTokens.panelHi
            border.width: 1
            border.color: loopToggle.on ? Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.5)
                                        : StudioTokens.stroke
        }
        contentItem: Row {
            spacing: 4
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                symbol: "repeat"
                size: 9
                color: loopToggle.on ? StudioTokens.bad : StudioTokens.dim
            }
            Text {
                objectName: "loopTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: capture.loop.title
                font.pixelSize: 10
                font.bold: true
                color: loopToggle.on ? StudioTokens.bad : StudioTokens.dim
                Accessible.ignored: true
            }
        }
        onClicked: capture.presenter.toggleLoop()
        StudioHelpTip { id: loopHelp; helpId: "record.loop"; describesParent: false }
        Accessible.role: Accessible.CheckBox
        Accessible.name: "Loop record"
        Accessible.checkable: true
        Accessible.checked: loopToggle.on
        Accessible.description: (loopToggle.on ? "on" : "off") + (loopHelp.hint.length > 0 ? ". " + loopHelp.hint : "")
        Accessible.onPressAction: if (loopToggle.enabled) capture.presenter.toggleLoop()
        Accessible.onToggleAction: if (loopToggle.enabled) capture.presenter.toggleLoop()
    }
}

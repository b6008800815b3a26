pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Instruments.SoundPicker

// The drum body of the instrument sheet: sixteen pads, top row highest; a
// click picks a sound, a drop loads the first file, a right press offers
// "Clear", and "Load Drum Kit" fills the rack from a folder.
Column {
    id: grid
    required property StudioDrumPadGridPresenter presenter
    spacing: 8

    Text {
        objectName: "padExplanation"
        width: grid.width
        text: grid.presenter.explanation
        font.pixelSize: 11
        color: StudioTokens.dim
        wrapMode: Text.WordWrap
    }
    GridLayout {
        objectName: "padGrid"
        width: grid.width
        columns: 4
        columnSpacing: 8
        rowSpacing: 8
        Accessible.role: Accessible.Grouping
        Accessible.name: "Drum pads"
        Repeater {
            model: grid.presenter.pads
            delegate: Rectangle {
                id: pad
                required property var modelData
                required property int index
                objectName: "pad_" + modelData.key
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.minimumWidth: 10
                implicitHeight: 66
                radius: 8
                color: modelData.loaded ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                  StudioTokens.purple.b, 0.18)
                                        : StudioTokens.bg
                border.width: dropArea.containsDrag ? 2 : 1
                border.color: dropArea.containsDrag ? StudioTokens.cyan
                              : modelData.loaded ? Qt.rgba(StudioTokens.purple.r,
                                                           StudioTokens.purple.g,
                                                           StudioTokens.purple.b, 0.7)
                                                 : StudioTokens.stroke
                // The pitch at the top, the sound's name at the bottom.
                Text {
                    objectName: "padPitch"
                    x: 8
                    y: 8
                    text: pad.modelData.pitchName
                    font.pixelSize: 10
                    font.bold: true
                    color: pad.modelData.loaded ? StudioTokens.cyan : StudioTokens.faint
                }
                Text {
                    objectName: "padName"
                    x: 8
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 8
                    width: pad.width - 16
                    // Shortened in the middle, so the end of a long file
                    // name (its number, its type) stays in view.
                    text: pad.modelData.name.length > 26
                          ? pad.modelData.name.slice(0, 12) + "…" + pad.modelData.name.slice(-13)
                          : pad.modelData.name
                    font.pixelSize: 10
                    font.weight: pad.modelData.loaded ? Font.DemiBold : Font.Normal
                    color: pad.modelData.loaded ? StudioTokens.text : StudioTokens.faint
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.RightButton) {
                            if (pad.modelData.loaded)
                                menu.popup()
                        } else {
                            grid.presenter.pickSound(pad.index)
                        }
                    }
                }
                DropArea {
                    id: dropArea
                    anchors.fill: parent
                    onDropped: (drop) => {
                        if (!drop.hasUrls || drop.urls.length === 0)
                            return
                        drop.accept(Qt.CopyAction)
                        grid.presenter.dropFiles(pad.index, [drop.urls[0]])
                    }
                }
                Menu {
                    id: menu
                    objectName: "padMenu"
                    MenuItem {
                        objectName: "padClear"
                        text: pad.modelData.clearLabel
                        contentItem: Text {
                            text: pad.modelData.clearLabel
                            font.pixelSize: 12
                            color: StudioTokens.bad
                            verticalAlignment: Text.AlignVCenter
                        }
                        onTriggered: grid.presenter.clearPad(pad.index)
                    }
                }
                StudioHelpTip {
                    helpId: pad.modelData.helpID
                    describesParent: false
                }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleLabel
                Accessible.description: modelData.hint
                Accessible.onPressAction: grid.presenter.pickSound(pad.index)
                property string accessibleValue: modelData.accessibleValue
            }
        }
    }
    Row {
        width: grid.width
        spacing: 8
        Button {
            id: loadKit
            objectName: "loadDrumKit"
            anchors.verticalCenter: parent.verticalCenter
            text: "Load Drum Kit"
            highlighted: true
            font.pixelSize: 11
            onClicked: grid.presenter.loadKit()
            StudioHelpTip { helpId: "instrument.drum.loadKit" }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: grid.width - loadKit.width - 8
            text: grid.presenter.dropHint
            font.pixelSize: 10
            color: StudioTokens.faint
            wrapMode: Text.WordWrap
        }
    }
}

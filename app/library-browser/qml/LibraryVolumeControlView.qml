pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Library.View
import Velkor.LibraryBrowser
import Velkor.Theme

// The floating volume control: the speaker button, and while open a slider
// on its leading side writing the player's volume on every move. The card
// grows toward the leading side from the corner it is anchored to.
Item {
    id: root
    objectName: "libraryVolumeControl"

    required property AudioPlayer player
    readonly property LibraryVolumeControl control: control

    implicitWidth: card.width
    implicitHeight: card.height

    LibraryVolumeControl {
        id: control
        player: root.player
    }

    // The shadow: an offset, softened copy of the card (no shader on the
    // software renderer).
    Rectangle {
        x: card.x
        y: card.y + 2
        width: card.width
        height: card.height
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    Rectangle {
        id: card
        objectName: "volumeCard"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: row.implicitWidth + 16
        height: row.implicitHeight + 16
        radius: 8
        color: Qt.rgba(root.palette.window.r, root.palette.window.g, root.palette.window.b, 0.9)
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.2)

        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8

            Slider {
                id: slider
                objectName: "volumeSlider"
                visible: control.isExpanded
                Layout.preferredWidth: 100
                from: 0
                to: 1
                stepSize: 0
                padding: 0
                implicitHeight: 20
                value: control.volume
                onMoved: control.volume = slider.value
                Accessible.name: qsTr("Volume")
            }
            AbstractButton {
                id: button
                objectName: "volumeButton"
                implicitWidth: 22
                implicitHeight: 22
                focusPolicy: Qt.TabFocus
                Accessible.name: control.helpText
                ToolTip.visible: button.hovered
                ToolTip.delay: 600
                ToolTip.text: control.helpText
                onClicked: control.toggle()
                contentItem: StudioIcon {
                    objectName: "volumeIcon"
                    symbol: control.volumeIcon
                    size: 16
                    color: root.palette.placeholderText
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Library.View
import Velkor.Create

// The workspace's floating volume control: a speaker button that opens a
// slider, to its left, bound to the application player's volume.
Item {
    id: control
    required property AudioPlayer player
    // Starts collapsed each time the workspace makes the control.
    property bool isExpanded: false
    readonly property VolumeControlPresenter p: presenter

    VolumeControlPresenter {
        id: presenter
        player: control.player
    }

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 16

    // The shadow: black at 10%, 2 points down.
    Rectangle {
        x: 0
        y: 2
        width: control.width
        height: control.height
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.1)
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        clip: true
        // The translucent fill that stands for the platform's material.
        color: Qt.rgba(StudioTokens.panelHi.r, StudioTokens.panelHi.g, StudioTokens.panelHi.b, 0.85)
    }

    Row {
        id: row
        x: 8
        y: 8
        spacing: 8
        Slider {
            objectName: "volumeSlider"
            visible: control.isExpanded
            anchors.verticalCenter: parent.verticalCenter
            width: 100
            from: 0
            to: 1
            stepSize: 0
            value: presenter.volume
            onMoved: presenter.volume = value
            Accessible.name: qsTr("Volume")
            Accessible.description: presenter.valueText
        }
        ToolButton {
            objectName: "volumeButton"
            flat: true
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 24
            implicitHeight: 24
            Accessible.name: control.isExpanded ? qsTr("Hide volume slider") : qsTr("Show volume slider")
            Accessible.description: presenter.valueText
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: presenter.tooltip
            onClicked: control.isExpanded = !control.isExpanded
            contentItem: Item {
                StudioIcon {
                    objectName: "volumeIcon"
                    anchors.centerIn: parent
                    symbol: presenter.icon
                    size: 13
                    width: 13
                    height: 13
                    color: StudioTokens.dim
                }
            }
        }
    }
}

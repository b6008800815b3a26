import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer

Rectangle {
    property QtObject vm: null
    color: StudioTokens.bg
    StudioMixerDock {
        anchors.bottom: parent.bottom
        width: parent.width
        model: vm
        stripsHeight: 320
    }
}

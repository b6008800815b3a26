import QtQuick
import Velkor.Theme
import Velkor.Studio.Inspector

// The side browser, exactly its width wide, until it is built; the takes
// browser lies under its line until it becomes the Takes section.
Rectangle {
    id: pane
    required property var model
    required property real paneWidth
    property string initialSection: "songs"
    implicitWidth: paneWidth
    color: StudioTokens.panel
    clip: true

    Text {
        id: line
        y: 12
        x: 8
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The browser is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }

    StudioTakesBrowser {
        objectName: "takesBrowser"
        anchors.top: line.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        x: 10
        width: parent.width - 20
        model: pane.model ? pane.model.viewModel : null
    }
}

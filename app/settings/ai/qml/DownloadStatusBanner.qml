import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The page's shared download line: a small spinner while a download runs,
// beside the text, green for a success, red for a failure (the presenter
// tells which), else the given colour.
RowLayout {
    id: banner
    required property string text
    required property bool running
    // "plain", "success" or "failure".
    required property string tone
    property color defaultColor: StudioTokens.dim
    spacing: 8

    BusyIndicator {
        objectName: banner.objectName + "Spinner"
        visible: banner.running
        running: visible
        padding: 0
        implicitWidth: 16
        implicitHeight: 16
    }
    Text {
        objectName: banner.objectName + "Text"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: banner.text
        font.pixelSize: 11
        color: banner.tone === "success" ? Theme.systemGreen
             : banner.tone === "failure" ? Theme.systemRed : banner.defaultColor
    }
}

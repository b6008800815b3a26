import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// One outcome line: a green check when the text reads as a success (the
// presenter tells), else a red cross; only the icon is coloured.
RowLayout {
    id: line
    required property string text
    required property bool success
    spacing: 6

    StudioIcon {
        objectName: line.objectName + "Icon"
        symbol: line.success ? "checkmark.circle.fill" : "xmark.circle.fill"
        color: line.success ? StudioTokens.good : StudioTokens.bad
        size: 13
        implicitWidth: 13
        implicitHeight: 13
        Layout.alignment: Qt.AlignTop
    }
    Text {
        objectName: line.objectName + "Text"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        text: line.text
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: StudioTokens.text
    }
}

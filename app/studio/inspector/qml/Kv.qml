import QtQuick
import Velkor.Theme

// One key and value: the key at the left, the value at the right, wrapped
// and aligned trailing. One accessibility element.
Item {
    id: row
    property string key: ""
    property string value: ""

    implicitHeight: Math.max(keyText.implicitHeight, valueText.implicitHeight) + 4
    Accessible.role: Accessible.StaticText
    Accessible.name: row.key
    Accessible.description: row.value

    Text {
        id: keyText
        y: 2
        text: row.key
        font.pixelSize: 11
        color: StudioTokens.dim
        Accessible.ignored: true
    }
    Text {
        id: valueText
        objectName: "kvValue"
        y: 2
        anchors.right: parent.right
        width: Math.max(0, Math.min(implicitWidth, row.width - keyText.implicitWidth - 10))
        text: row.value
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: StudioTokens.text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignRight
        Accessible.ignored: true
    }
}

import QtQuick
import Velkor.Theme

// A panel's title row: the title upper-cased at the left, an optional hint
// at the right, both on the first baseline.
Item {
    id: row
    property string title: ""
    property string hint: ""
    readonly property string shownTitle: title.toUpperCase()

    implicitHeight: Math.max(titleText.implicitHeight, hintText.implicitHeight)

    Text {
        id: titleText
        objectName: "panelTitleText"
        text: row.shownTitle
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 1
        color: StudioTokens.faint
        elide: Text.ElideRight
        width: Math.min(implicitWidth, row.width - (hintText.visible ? hintText.implicitWidth + 8 : 0))
        Accessible.role: Accessible.Heading
        Accessible.name: row.title
    }
    Text {
        id: hintText
        objectName: "panelTitleHint"
        visible: row.hint.length > 0
        anchors.right: parent.right
        anchors.baseline: titleText.baseline
        text: row.hint
        font.pixelSize: 9
        color: StudioTokens.faint
    }
}

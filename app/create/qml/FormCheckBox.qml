import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A checkbox whose text wraps within a narrow card instead of being cut.
CheckBox {
    id: box
    Layout.fillWidth: true
    Accessible.name: text
    contentItem: Text {
        text: box.text
        font: box.font
        color: box.palette.windowText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        leftPadding: box.indicator.width + box.spacing
    }
}

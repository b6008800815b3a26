import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A button with a symbol of the set before its text, for the library panes.
Button {
    id: button
    required property string symbol
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 6
        StudioIcon {
            symbol: button.symbol
            size: 14; implicitWidth: 14; implicitHeight: 14
            Layout.alignment: Qt.AlignVCenter
            color: button.enabled ? StudioTokens.text : StudioTokens.faint
        }
        Text {
            text: button.text
            font: button.font
            color: button.enabled ? StudioTokens.text : StudioTokens.faint
            Layout.alignment: Qt.AlignVCenter
        }
    }
}

import QtQuick

// A small upper-case label above its content.
Column {
    property string label: ""
    spacing: 7
    width: parent ? parent.width : implicitWidth
    Text {
        text: parent.label.toUpperCase()
        font.pixelSize: 9
        font.bold: true
        font.letterSpacing: 0.8
        color: ExportTokens.faint
    }
}

import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A group of rows padded by 12 on every side, on the window's background,
// with rounded corners.
Rectangle {
    id: card
    default property alias content: rows.data
    property alias spacing: rows.spacing
    Layout.fillWidth: true
    implicitHeight: rows.implicitHeight + 24
    implicitWidth: rows.implicitWidth + 24
    radius: 8
    color: StudioTokens.bg
    clip: true

    ColumnLayout {
        id: rows
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
    }
}

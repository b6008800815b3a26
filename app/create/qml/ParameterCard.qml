import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// The titled card of every group of the parameter form: the symbol and title
// in the caption style, then the content, on gray at 10 % with corners of 12.
Rectangle {
    id: card
    required property string title
    required property string systemImage
    default property alias content: body.data
    readonly property real inset: 12

    implicitWidth: Math.max(200, column.implicitWidth + 2 * inset)
    implicitHeight: column.implicitHeight + 2 * inset
    radius: Theme.radiusLarge
    color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.10)
    clip: true

    ColumnLayout {
        id: column
        x: card.inset
        y: card.inset
        width: card.width - 2 * card.inset
        spacing: 12
        RowLayout {
            spacing: 5
            StudioIcon {
                symbol: card.systemImage
                color: Theme.secondaryText
                size: Theme.captionPixelSize + 3
            }
            Text {
                text: card.title
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
    }
}

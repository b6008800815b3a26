import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// The titled card of every group of the parameter form: the symbol and title
// in the caption style, then the content, on gray at 10 % with corners of 12.
// The content sits in the card's one column, after the title: every item is
// walked in each frame, so no second column only for its spacing.
Rectangle {
    id: card
    required property string title
    required property string systemImage
    default property alias content: column.data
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
        spacing: 8
        RowLayout {
            spacing: 5
            // 12 under the title, the content's rows 8 apart.
            Layout.bottomMargin: 4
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
    }
}

import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// One section of the queue panel: its title with a symbol, a caption on the
// right, and the section's content below, on a faint rounded card.
Rectangle {
    id: card
    required property string title
    required property string systemImage
    required property string caption
    default property alias content: holder.data

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(0.5, 0.5, 0.5, 0.04)

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            StudioIcon {
                symbol: card.systemImage
                size: 12
                color: StudioTokens.text
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: card.title
                color: StudioTokens.text
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "sectionCaption"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: card.caption
                color: StudioTokens.dim
                font.pixelSize: 10
            }
        }
        ColumnLayout {
            id: holder
            Layout.fillWidth: true
            spacing: 0
        }
    }
}

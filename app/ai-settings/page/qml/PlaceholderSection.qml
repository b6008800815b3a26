import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A section of the page that is not built yet: its title and one line.
ColumnLayout {
    id: section
    required property string title
    Layout.fillWidth: true
    spacing: 6

    Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: section.title
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: "Not built yet."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A disclosure group's header: the symbol and the text, then a chevron that
// turns down while expanded; a click flips the flag it shows, and the section
// it opens or closes is drawn on the next turn, not after the platform's wait.
Button {
    id: header
    required property string symbol
    required property string label
    required property bool expanded
    property int pixelSize: Theme.bodyPixelSize
    property int weight: Font.DemiBold
    property color labelColor: Theme.secondaryText
    signal toggle()

    flat: true
    padding: 2
    Layout.fillWidth: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: expanded ? qsTr("Expanded") : qsTr("Collapsed")
    onClicked: {
        header.toggle()
        FrameRequests.drawNow(header)
    }
    contentItem: RowLayout {
        spacing: 6
        StudioIcon {
            symbol: header.symbol
            color: header.labelColor
            size: header.pixelSize + 2
        }
        Text {
            text: header.label
            font.pixelSize: header.pixelSize
            font.weight: header.weight
            color: header.labelColor
            Layout.fillWidth: true
        }
        StudioIcon {
            objectName: "disclosureChevron"
            symbol: "chevron.right"
            color: Theme.secondaryText
            size: header.pixelSize
            rotation: header.expanded ? 90 : 0
            Behavior on rotation { NumberAnimation { duration: 120 } }
        }
    }
    background: null
}

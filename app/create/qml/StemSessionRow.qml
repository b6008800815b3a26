import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// Extract results into the Stems tab: one purple button between two flexible spaces.
RowLayout {
    id: row
    signal open()
    Item { Layout.fillWidth: true }
    Button {
        id: button
        objectName: "openStemSessionButton"
        text: qsTr("Open as Stem Session")
        Accessible.name: text
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Mix the extracted stems with per-stem gain, mute, and solo in the Stems tab")
        onClicked: row.open()
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                symbol: "slider.horizontal.3"
                color: "white"
                size: 14
            }
            Text {
                text: qsTr("Open as Stem Session")
                font.pixelSize: Theme.bodyPixelSize
                font.weight: Font.DemiBold
                color: "white"
            }
        }
        background: Rectangle {
            implicitHeight: 30
            radius: Theme.radiusSmall
            color: StudioTokens.purple
            border.width: 1
            border.color: Qt.lighter(StudioTokens.purple, 1.3)
        }
    }
    Item { Layout.fillWidth: true }
}

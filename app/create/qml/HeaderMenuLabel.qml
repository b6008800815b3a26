import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The label the header's three menus share: a symbol and a text in the
// caption style on a faint gray capsule; pressing it opens `menu`.
Button {
    id: label
    required property string symbol
    required property Menu menu
    signal aboutToOpen()

    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.name: text
    onClicked: {
        label.aboutToOpen()
        label.menu.popup(label, 0, label.height + 2)
    }

    contentItem: RowLayout {
        spacing: 4
        StudioIcon {
            symbol: label.symbol
            color: StudioTokens.text
            size: Theme.captionPixelSize + 2
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            text: label.text
            font.pixelSize: Theme.captionPixelSize
            color: StudioTokens.text
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        radius: Theme.radiusSmall
        color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b,
                       label.hovered ? 0.25 : 0.15)
    }
}

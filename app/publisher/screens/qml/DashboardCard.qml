import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// One summary figure of the creator dashboard: its symbol in its colour, the
// value in bold, the title under it, on the colour at 8 %; one element for
// assistive technology ("Total Earned: $12.50").
Item {
    id: card
    required property string title
    required property string value
    required property string icon
    required property color color

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24
    // One element of the cards' row, read by its own name alone.
    Accessible.role: Accessible.ListItem
    Accessible.name: card.title + ": " + card.value

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(card.color.r, card.color.g, card.color.b, 0.08)
    }
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6
        StudioIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: card.icon
            color: card.color
            size: 20
            implicitWidth: 20
            implicitHeight: 20
            Accessible.ignored: true
        }
        Label {
            objectName: "cardValue"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: card.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 15
            font.bold: true
            Accessible.ignored: true
        }
        Label {
            objectName: "cardTitle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
            Accessible.ignored: true
        }
    }
}

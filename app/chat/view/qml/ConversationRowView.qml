import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// One entry of the conversation list: the title on up to two lines, the
// message count and the date of the last change (the list's delegate adds
// the 4 points above and below).
ColumnLayout {
    id: row
    required property string title
    required property int messageCount
    // The date of the last change, as the sidebar's presenter words it.
    required property string updatedText

    spacing: 4
    Text {
        objectName: "conversationTitle"
        text: row.title
        font.pixelSize: 13
        color: StudioTokens.text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "messageCount"
            text: qsTr("%1 messages").arg(row.messageCount)
            font.pixelSize: 10
            color: StudioTokens.dim
        }
        Item { Layout.fillWidth: true }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "updatedAt"
            text: row.updatedText
            font.pixelSize: 10
            color: StudioTokens.dim
        }
    }
}

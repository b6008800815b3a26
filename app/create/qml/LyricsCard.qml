import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The lyrics: free text written into the parameters on every keystroke,
// exactly as typed; empty asks for an instrumental track.
ParameterCard {
    id: card
    required property MusicParametersModel parameters
    objectName: "lyricsCard"
    title: qsTr("Lyrics (Optional)")
    systemImage: "text.quote"

    ScrollView {
        id: scroller
        objectName: "lyricsScroll"
        Layout.fillWidth: true
        Layout.minimumHeight: 150
        Layout.preferredHeight: 200
        clip: true
        TextArea {
            id: editor
            objectName: "lyricsEditor"
            text: card.parameters.lyrics
            font.pixelSize: Theme.bodyPixelSize
            wrapMode: TextEdit.Wrap
            Accessible.name: qsTr("Lyrics")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Add lyrics for vocal generation. Use [Verse], [Chorus], [Bridge] tags to structure sections. Leave empty for an instrumental track.")
            onTextChanged: if (text !== card.parameters.lyrics) card.parameters.lyrics = text
            background: Rectangle {
                color: "transparent"
                radius: 4
                border.width: 1
                border.color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.30)
            }
        }
    }
    FormCaption {
        text: qsTr("Leave empty for instrumental. Use [Verse], [Chorus], [Bridge] tags for structure.")
    }
}

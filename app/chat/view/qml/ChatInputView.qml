import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Foundation
import Velkor.Chat.View

// The bottom of the chat view: the growing text field with its send button,
// the hand-over to the Create tab and the key hint. Return sends from the
// editor's own key handling (so only while it has the focus); Shift+Return and
// keypad Enter reach the editor. The typed text and the generating flag
// belong to the chat view.
Item {
    id: input
    required property TextBinding inputText
    required property bool isGenerating
    required property bool canGenerate
    signal send()
    signal generate()

    readonly property alias editor: editor
    readonly property int margin: 16

    implicitWidth: 480
    implicitHeight: column.implicitHeight + 2 * margin

    ChatInputPresenter {
        id: presenter
        // Only a shown editor takes the focus: a chat in a tab behind another
        // would otherwise take the keys (Space, shortcuts) from the tab in front.
        onFocusRequested: if (editor.visible) editor.forceActiveFocus()
    }

    Column {
        id: column
        x: input.margin
        y: input.margin
        width: input.width - 2 * input.margin
        spacing: 12

        Item {
            id: inputRow
            width: parent.width
            height: Math.max(field.height, sendButton.height + 4)

            Rectangle {
                id: field
                objectName: "inputField"
                width: inputRow.width - sendButton.width - 12
                anchors.bottom: parent.bottom
                height: Math.min(120, Math.max(40, editor.implicitHeight)) + 20
                radius: 20
                color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.10)
                clip: true

                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "placeholder"
                    visible: input.inputText.text.length === 0
                    x: 16
                    y: 14
                    width: field.width - 32
                    text: "Describe the music you want..."
                    font.pixelSize: Theme.bodyPixelSize
                    color: Theme.secondaryText
                    elide: Text.ElideRight
                }
                ScrollView {
                    id: scroller
                    x: 12
                    y: 10
                    width: field.width - 24
                    height: field.height - 20
                    TextArea {
                        id: editor
                        objectName: "editor"
                        text: input.inputText.text
                        onTextChanged: input.inputText.text = text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Theme.bodyPixelSize
                        padding: 0
                        background: null
                        Accessible.name: "Message"
                        Component.onCompleted: if (visible) presenter.editorShown()
                        onVisibleChanged: if (visible) presenter.editorShown()
                        Keys.onPressed: event => {
                            if (presenter.sendsOnReturn(event.key, event.modifiers,
                                                        input.inputText.text)) {
                                event.accepted = true
                                input.send()
                            }
                        }
                    }
                }
            }
            ToolButton {
                id: sendButton
                objectName: "sendButton"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                flat: true
                enabled: presenter.canSend(input.inputText.text)
                Accessible.name: "Send"
                onClicked: input.send()
                contentItem: StudioIcon {
                    implicitWidth: Theme.title2PixelSize * 1.5
                    implicitHeight: implicitWidth
                    size: implicitWidth
                    symbol: "arrow.up.circle.fill"
                    color: sendButton.enabled ? palette.highlight : Theme.systemGray
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(generateButton.implicitHeight, hint.implicitHeight)
            Button {
                id: generateButton
                objectName: "generateButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: presenter.generateEnabled(input.canGenerate, input.isGenerating)
                text: presenter.generateLabel(input.isGenerating)
                Accessible.name: text
                onClicked: input.generate()
                contentItem: Row {
                    spacing: 8
                    EngineerLogo {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 18
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: generateButton.text
                        font.pixelSize: Theme.bodyPixelSize
                        color: generateButton.palette.buttonText
                    }
                }
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                id: hint
                objectName: "keyHint"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                // A narrow window shortens the hint rather than laying it over the button.
                width: Math.min(implicitWidth, Math.max(0, parent.width - generateButton.width - 12))
                visible: width >= 40
                elide: Text.ElideRight
                text: presenter.keyHint
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
            }
        }
    }
}

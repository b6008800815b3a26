import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Chat.View

// The dock's settings sheet: a modal popup with the assistant's header, a
// fresh endpoint form and "Done". Return presses the form's Save; "Done"
// and Escape close. Its form is made anew each time it opens.
Popup {
    id: sheet
    modal: true
    focus: true
    width: 440
    padding: 20
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: StudioTokens.panel; radius: 10; border.color: StudioTokens.stroke }

    Loader {
        id: bodyLoader
        objectName: "sheetBody"
        active: sheet.visible
        width: sheet.availableWidth
        sourceComponent: SheetBody {}
        Connections {
            target: bodyLoader.item
            ignoreUnknownSignals: true
            function onDoneClicked() { sheet.close() }
        }
    }

    component SheetBody: Column {
        id: body
        signal doneClicked()
        spacing: 14
        Row {
            spacing: 8
            VantorelAvatarView { size: 26; anchors.verticalCenter: parent.verticalCenter }
            Column {
                Text { text: "Vantorel"; font.pixelSize: 14; font.bold: true; color: StudioTokens.text }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: "Zez Uzirorar"; font.pixelSize: 10; color: StudioTokens.dim }
            }
        }
        VantorelConfigForm { objectName: "sheetForm"; width: body.width }
        Item {
            width: body.width
            height: childrenRect.height
            Button { objectName: "doneButton"; text: "Done"; anchors.right: parent.right; onClicked: body.doneClicked() }
        }
    }
}

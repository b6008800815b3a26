import QtQuick
import Velkor.Theme

// The command palette until it is built: a card over the studio while
// `shown`; Escape asks to close it (`dismissed`), and the owner clears the
// flag that shows it.
FocusScope {
    id: palette
    objectName: "studioCommandPalette"

    property bool shown: false
    signal dismissed()

    visible: shown
    onShownChanged: if (shown) card.forceActiveFocus()

    // Presses on the studio behind do not reach it while the palette is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Rectangle {
        id: card
        objectName: "card"
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        y: 80
        width: Math.min(560, parent.width - 32)
        height: 96
        radius: 10
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke

        Keys.onEscapePressed: (event) => {
            event.accepted = true
            palette.dismissed()
        }

        Text {
            x: 16
            y: 16
            text: "Command palette"
            font.pixelSize: 15
            font.weight: Font.Bold
            color: StudioTokens.text
        }
        Text {
            objectName: "standIn"
            x: 16
            y: 50
            text: "The command palette is not built yet."
            font.pixelSize: 12
            color: StudioTokens.dim
        }
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: "Command palette"
}

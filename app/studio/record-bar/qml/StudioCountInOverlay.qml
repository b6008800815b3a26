import QtQuick
import Velkor.Theme

// The beats still to come of a running count-in, over the whole bar. It
// takes no pointer input, so a press on the record button beneath cancels
// the count-in, and it is hidden from accessibility.
Item {
    id: overlay

    required property int remaining
    property bool reduceMotion: false

    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(StudioTokens.bg.r, StudioTokens.bg.g, StudioTokens.bg.b, 0.82)
    }
    Column {
        anchors.centerIn: parent
        spacing: 2
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(current.implicitWidth, previous.implicitWidth)
            height: current.implicitHeight
            // The digits cross-fade: the old number out, the new one in.
            Text {
                id: previous
                anchors.centerIn: parent
                opacity: 0
                font.pixelSize: 30
                font.weight: Font.Black
                font.family: "monospace"
                color: StudioTokens.bad
                Accessible.ignored: true
            }
            Text {
                id: current
                objectName: "countInDigits"
                anchors.centerIn: parent
                text: String(overlay.remaining)
                font.pixelSize: 30
                font.weight: Font.Black
                font.family: "monospace"
                color: StudioTokens.bad
                Accessible.ignored: true
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "count-in"
            font.pixelSize: 9
            font.bold: true
            font.letterSpacing: 1
            color: StudioTokens.dim
            Accessible.ignored: true
        }
    }
    property string shownText: String(remaining)
    onRemainingChanged: {
        if (overlay.reduceMotion || !overlay.visible) {
            overlay.shownText = String(overlay.remaining)
            return
        }
        previous.text = overlay.shownText
        overlay.shownText = String(overlay.remaining)
        fade.restart()
    }
    ParallelAnimation {
        id: fade
        NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: 120 }
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 120 }
    }
}

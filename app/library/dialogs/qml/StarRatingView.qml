pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

// Five stars numbered 1 to 5: star n is filled (yellow) when n is at most the
// rating, outlined (grey) otherwise; when interactive, clicking star n reports n.
Row {
    id: stars
    required property int rating
    required property bool isInteractive
    property real starSize: 14

    signal ratingChange(int rating)

    spacing: 1

    Repeater {
        model: 5
        delegate: AbstractButton {
            id: star
            required property int index
            readonly property int number: index + 1
            objectName: "star" + star.number
            enabled: stars.isInteractive
            focusPolicy: Qt.NoFocus
            padding: 1
            text: star.number === 1 ? qsTr("1 star") : qsTr("%1 stars").arg(star.number)
            Accessible.name: star.text
            contentItem: Text {
                text: star.number <= stars.rating ? "\u2605" : "\u2606"
                color: star.number <= stars.rating ? "#FFCC00" : "#8E8E93"
                font.pixelSize: stars.starSize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Item {}
            onClicked: stars.ratingChange(star.number)
        }
    }
}

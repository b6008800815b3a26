pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Library.Dialogs

// Five stars numbered 1 to 5 in cells of 22 by 20 with no space between:
// star n filled (yellow) when n is at most the rating, outlined (grey)
// otherwise. It keeps no state: when interactive, a click anywhere in star
// n's cell reports n, whatever the rating is; nothing ever reports 0.
Row {
    id: stars
    objectName: "starRating"
    required property int rating
    required property bool isInteractive
    // The symbols' size (body text size); the cells stay 22 by 20.
    property real starSize: Theme.bodyPixelSize

    signal ratingChange(int rating)

    spacing: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Rating")
    Accessible.description: StarRatingTexts.ratingDescription(stars.rating)

    Repeater {
        model: 5
        delegate: AbstractButton {
            id: star
            required property int index
            readonly property int number: index + 1
            readonly property bool filled: star.number <= stars.rating
            objectName: "star" + star.number
            implicitWidth: 22
            implicitHeight: 20
            enabled: stars.isInteractive
            focusPolicy: Qt.NoFocus
            padding: 0
            hoverEnabled: stars.isInteractive
            text: StarRatingTexts.starTooltip(star.number)
            Accessible.name: star.text
            ToolTip.visible: stars.isInteractive && star.hovered
            ToolTip.text: star.text
            ToolTip.delay: 600
            contentItem: Item {
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: star.filled ? "star.fill" : "star"
                    size: stars.starSize
                    color: star.filled ? Theme.systemYellow : Theme.systemGray
                }
            }
            // The whole cell takes the click, between the strokes too.
            background: Rectangle { color: "transparent" }
            onClicked: if (stars.isInteractive) stars.ratingChange(star.number)
        }
    }
}

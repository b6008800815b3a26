pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Library.Dialogs

// Five stars numbered 1 to 5 in cells of 22 by 20 with no space between:
// star n filled (yellow) when n is at most the rating, outlined (grey)
// otherwise. It keeps no state: when interactive, a click anywhere in star
// n's cell reports n, whatever the rating is; nothing ever reports 0.
Item {
    id: stars
    objectName: "starRating"
    required property int rating
    required property bool isInteractive
    // The symbols' size (body text size); the cells stay 22 by 20.
    property real starSize: Theme.bodyPixelSize

    signal ratingChange(int rating)

    implicitWidth: 5 * 22
    implicitHeight: 20
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Rating")
    Accessible.description: StarRatingTexts.ratingDescription(stars.rating)

    // Five declared stars rather than a repeater: a list of rows builds
    // one of these a row, and a repeater's model and incubation cost more
    // than the stars themselves.
    component Star: AbstractButton {
        id: star
        required property int number
        // The view's, handed in: an inline component sees no outer ids.
        required property int rating
        required property bool isInteractive
        signal picked(int number)
        objectName: "star" + star.number
        x: (star.number - 1) * 22
        implicitWidth: 22
        implicitHeight: 20
        enabled: star.isInteractive
        focusPolicy: Qt.NoFocus
        padding: 0
        hoverEnabled: star.isInteractive
        text: StarRatingTexts.starTooltip(star.number)
        Accessible.name: star.text
        ToolTip.visible: star.isInteractive && star.hovered
        ToolTip.text: star.text
        ToolTip.delay: 600
        // No content of its own: the picture under the five cells draws the
        // star. The button's own cell takes the click, between the strokes too.
        onClicked: if (star.isInteractive) star.picked(star.number)
    }
    // Every star drawn by one picture under the cells: a list of rows builds
    // one a row rather than five icons.
    StarRowPicture {
        rating: stars.rating
        starSize: stars.starSize
        filledColor: Theme.systemYellow
        emptyColor: Theme.systemGray
    }
    Star {
        number: 1
        rating: stars.rating
        isInteractive: stars.isInteractive
        onPicked: (number) => stars.ratingChange(number)
    }
    Star {
        number: 2
        rating: stars.rating
        isInteractive: stars.isInteractive
        onPicked: (number) => stars.ratingChange(number)
    }
    Star {
        number: 3
        rating: stars.rating
        isInteractive: stars.isInteractive
        onPicked: (number) => stars.ratingChange(number)
    }
    Star {
        number: 4
        rating: stars.rating
        isInteractive: stars.isInteractive
        onPicked: (number) => stars.ratingChange(number)
    }
    Star {
        number: 5
        rating: stars.rating
        isInteractive: stars.isInteractive
        onPicked: (number) => stars.ratingChange(number)
    }
}

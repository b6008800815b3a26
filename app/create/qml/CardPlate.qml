pragma ComponentBehavior: Bound

import QtQuick

// A card's rounded plate of one colour, the same pixels as a `Rectangle` of
// that radius, drawn in pieces fewer than 96 lines tall. The software
// renderer fills a `Rectangle` as its corners and three tall fills; a
// translucent fill of 96 lines or more is split over the raster thread pool,
// and waking those threads for every card of a scrolled view costs more than
// the filling itself. The pieces are the ends (a rectangle of twice the
// radius, each end clipped to its half: the same corners) and plain strips
// between them, which together cover what the fills of the whole one cover.
Item {
    id: plate
    property color color: "transparent"
    property real radius: 12
    // The tallest plain strip: below the height the raster engine splits.
    readonly property int stripHeight: 90
    readonly property real middleHeight: Math.max(0, plate.height - 2 * plate.radius)

    Item {
        objectName: "plateTop"
        width: plate.width
        height: plate.radius
        clip: true
        Rectangle {
            width: plate.width
            height: 2 * plate.radius
            radius: plate.radius
            color: plate.color
        }
    }
    Repeater {
        model: Math.ceil(plate.middleHeight / plate.stripHeight)
        Rectangle {
            id: strip
            required property int index
            objectName: "plateStrip"
            y: plate.radius + strip.index * plate.stripHeight
            width: plate.width
            height: Math.min(plate.stripHeight, plate.middleHeight - strip.index * plate.stripHeight)
            color: plate.color
        }
    }
    Item {
        objectName: "plateBottom"
        y: plate.height - plate.radius
        width: plate.width
        height: plate.radius
        clip: true
        Rectangle {
            y: -plate.radius
            width: plate.width
            height: 2 * plate.radius
            radius: plate.radius
            color: plate.color
        }
    }
}

import QtQuick
import QtQuick.Shapes

// One of the header's symbols, drawn as a path on a 16-point square and
// scaled to `size` points.
Item {
    id: symbol

    property string name: ""
    property color color: "white"
    property real size: 8
    readonly property bool filled: symbol.name === "circle.fill"

    readonly property var paths: ({
        "chevron.right": "M 6 3 L 11 8 L 6 13",
        "chevron.down": "M 3 6 L 8 11 L 13 6",
        "circle": "M 2 8 A 6 6 0 1 1 14 8 A 6 6 0 1 1 2 8",
        "circle.fill": "M 2 8 A 6 6 0 1 1 14 8 A 6 6 0 1 1 2 8",
        "plus": "M 8 2 L 8 14 M 2 8 L 14 8",
        "xmark": "M 3 3 L 13 13 M 13 3 L 3 13",
        "eye.slash": "M 1 8 Q 8 1 15 8 Q 8 15 1 8 M 6.5 8 A 1.5 1.5 0 1 1 9.5 8 A 1.5 1.5 0 1 1 6.5 8 M 2 14 L 14 2",
        "point.topleft.down.to.point.bottomright.curvepath": "M 1 3 A 1.5 1.5 0 1 1 4 3 A 1.5 1.5 0 1 1 1 3 M 4 3 C 10 3 6 13 12 13 M 12 13 A 1.5 1.5 0 1 1 15 13 A 1.5 1.5 0 1 1 12 13",
        "pianokeys": "M 2 3 L 14 3 L 14 13 L 2 13 Z M 6 3 L 6 13 M 10 3 L 10 13",
        "square.stack.3d.up": "M 3 10 L 8 13 L 13 10 M 3 7 L 8 10 L 13 7 L 8 4 Z",
        "square.and.arrow.down": "M 8 1 L 8 9 M 5 6 L 8 9 L 11 6 M 5 7 L 2 7 L 2 14 L 14 14 L 14 7 L 11 7"
    })

    implicitWidth: symbol.size
    implicitHeight: symbol.size

    Shape {
        width: 16
        height: 16
        scale: symbol.size / 16
        transformOrigin: Item.TopLeft
        ShapePath {
            strokeColor: symbol.color
            strokeWidth: 2
            fillColor: symbol.filled ? symbol.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: symbol.paths[symbol.name] || "" }
        }
    }
}

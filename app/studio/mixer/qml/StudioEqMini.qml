import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer

// The track's EQ as one response curve with a dot per band. A drag moves the
// band nearest to the press; its end commits once through `committed`.
StudioEqMiniCanvas {
    id: eq
    objectName: "eqMini"

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        property point start
        onPressed: (m) => { start = Qt.point(m.x, m.y); eq.dragChanged(m.x, m.y, m.x, m.y) }
        onPositionChanged: (m) => eq.dragChanged(start.x, start.y, m.x, m.y)
        onReleased: eq.dragEnded()
        onCanceled: eq.cancelDrag()
    }
    Accessible.role: Accessible.Graphic
    Accessible.name: "EQ, 4 bands"
    Accessible.description: eq.accessibleValue
}

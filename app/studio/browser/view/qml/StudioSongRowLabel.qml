import QtQuick
import Velkor.Theme

// One song's row: the swatch (the studio gradient for a generated song), the
// title on one line, and the background of its state; drawn faint when dimmed.
Rectangle {
    id: label
    property string title: ""
    property bool generative: true
    property bool selected: false
    property bool highlighted: false
    property bool dimmed: false

    implicitHeight: 28
    radius: 5
    opacity: dimmed ? 0.45 : 1
    color: selected ? StudioTokens.panelHi
                    : highlighted ? Qt.rgba(StudioTokens.panelHi.r, StudioTokens.panelHi.g,
                                            StudioTokens.panelHi.b, 0.5)
                                  : "transparent"

    Canvas {
        id: swatch
        objectName: "swatch"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        opacity: label.generative ? (label.selected ? 0.85 : 0.4) : 1
        onPaint: {
            const g = getContext("2d")
            g.reset()
            if (label.generative) {
                const fill = g.createLinearGradient(0, 0, width, height)
                for (const s of StudioTokens.gradientStops)
                    fill.addColorStop(s.location, s.color)
                g.fillStyle = fill
                g.beginPath()
                g.roundedRect(0, 0, width, height, 5, 5)
                g.fill()
            } else {
                g.fillStyle = StudioTokens.panelHi
                g.fillRect(0, 0, width, height)
            }
        }
        Connections {
            target: label
            function onGenerativeChanged() { swatch.requestPaint() }
        }
    }
    Text {
        x: swatch.x + swatch.width + 6
        width: label.width - x - 4
        anchors.verticalCenter: parent.verticalCenter
        text: label.title
        font.pixelSize: 11
        color: label.selected ? StudioTokens.text : StudioTokens.dim
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}

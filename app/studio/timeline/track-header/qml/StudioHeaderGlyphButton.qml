import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// The 20 × 16 square face of the header's toggles: a letter or a symbol,
// lit or not, in one of three colour families ("mini", "arm", "automation").
Rectangle {
    id: face

    property string glyph: ""
    property string symbol: ""
    property bool on: false
    property string family: "mini"
    property string helpId: ""
    property string accessibleName: ""
    signal clicked()

    readonly property color litColor: face.family === "arm" ? StudioTokens.bad
                                      : (face.family === "automation" ? StudioTokens.cyan
                                                                     : StudioTokens.warn)
    readonly property color glyphColor: !face.on ? StudioTokens.dim
                                        : (face.family === "mini" ? Qt.rgba(0, 0, 0, 0.8)
                                                                  : face.litColor)

    implicitWidth: 20
    implicitHeight: 16
    radius: 4
    color: !face.on ? StudioTokens.panelHi
           : (face.family === "mini" ? face.litColor
              : Qt.rgba(face.litColor.r, face.litColor.g, face.litColor.b,
                        face.family === "arm" ? 0.2 : 0.22))
    border.width: 1
    border.color: !face.on ? StudioTokens.stroke
                  : (face.family === "mini" ? face.litColor
                     : Qt.rgba(face.litColor.r, face.litColor.g, face.litColor.b,
                               face.family === "arm" ? 0.7 : 0.6))

    Accessible.role: Accessible.Button
    Accessible.name: face.accessibleName
    Accessible.checkable: face.family === "arm"
    Accessible.checked: face.family === "arm" && face.on
    Accessible.description: tip.hint
    Accessible.onPressAction: face.clicked()

    Text {
        anchors.centerIn: parent
        visible: face.glyph.length > 0
        text: face.glyph
        font.pixelSize: 9
        font.weight: Font.Black
        color: face.glyphColor
    }
    StudioHeaderSymbol {
        anchors.centerIn: parent
        visible: face.symbol.length > 0
        name: face.symbol
        size: 9
        color: face.glyphColor
    }
    TapHandler { onTapped: face.clicked() }
    StudioHelpTip {
        id: tip
        helpId: face.helpId
        describesParent: false
    }
}

import QtQuick
import Velkor.Theme
import Velkor.Studio.Window

// The frame-time readout: live summary, draw cost and the last sweep.
Rectangle {
    id: hud
    required property StudioRootPresenter presenter

    width: column.implicitWidth + 16
    height: column.implicitHeight + 16
    radius: 8
    color: Qt.rgba(StudioTokens.panel.r, StudioTokens.panel.g, StudioTokens.panel.b, 0.92)
    border.color: StudioTokens.stroke
    border.width: 1
    Accessible.ignored: true

    Column {
        id: column
        x: 8
        y: 8
        spacing: 4
        Text {
            text: "FRAME TIME (FULL-RATE SAMPLES)"
            font.pixelSize: 8
            font.weight: Font.Black
            font.letterSpacing: 1
            color: StudioTokens.faint
        }
        Text {
            objectName: "hudFrameLine"
            text: (hud.presenter ? hud.presenter.hudFrameLine : "")
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
        Text {
            visible: (hud.presenter ? hud.presenter.hudDrawCostLine : "").length > 0
            text: (hud.presenter ? hud.presenter.hudDrawCostLine : "")
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: StudioTokens.dim
        }
        Text {
            visible: (hud.presenter ? hud.presenter.hudSweepRunning : false)
            text: "sweep running"
            font.pixelSize: 9
            font.bold: true
            color: StudioTokens.warn
        }
        Text {
            visible: (hud.presenter ? hud.presenter.hudSweepLine : "").length > 0
            text: (hud.presenter ? hud.presenter.hudSweepLine : "")
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: StudioTokens.good
        }
        Text {
            visible: (hud.presenter ? hud.presenter.hudSweepDrawCostLine : "").length > 0
            text: (hud.presenter ? hud.presenter.hudSweepDrawCostLine : "")
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: StudioTokens.good
        }
    }
}

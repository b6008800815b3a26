import QtQuick
import Velkor.Theme
import Velkor.Studio.Routing.View
import Velkor.Studio.Palette
import Velkor.Studio.Mixer

// One connection leaving the focused host: its destination, the level knob in
// dB, the PRE/POST toggle and the disconnect button.
Item {
    id: row

    property StudioRoutingPanePresenter presenter: null
    // The row's connection, as the pane's send rows give it.
    required property string edgeID
    required property string target
    required property real levelDB
    required property bool pre
    required property string tapText
    required property string tapTerse
    required property string tapTeaching
    required property string tapHint
    required property string disconnectLabel
    // Raised by the pane when the controller refused an edit.
    property int refusals: 0

    implicitHeight: Math.max(knob.implicitHeight, 18) + 4

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Text {
            objectName: "sendTarget"
            width: 92
            anchors.verticalCenter: parent.verticalCenter
            text: row.target
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: StudioTokens.text
            elide: Text.ElideRight
        }
        StudioKnob {
            id: knob
            objectName: "sendLevel"
            anchors.verticalCenter: parent.verticalCenter
            value: row.levelDB
            lower: -60
            upper: 12
            resetValue: 0
            label: "LEVEL"
            unit: "decibels"
            accent: StudioTokens.cyan
            format: (v) => row.presenter ? row.presenter.levelText(v) : ""
            helpId: "routing.sendLevel"
            refusals: row.refusals
            // Room for "-24.0 dB" in the typed box.
            Component.onCompleted: presenter.field.fieldWidth = 48
            onCommitted: (v) => { if (row.presenter) row.presenter.commitSendLevel(row.edgeID, v) }
        }
        StudioRoutingButton {
            objectName: "sendTap"
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 18
            text: row.tapText
            textColor: row.pre ? StudioTokens.warn : StudioTokens.dim
            fill: row.pre ? Qt.rgba(StudioTokens.warn.r, StudioTokens.warn.g, StudioTokens.warn.b, 0.2)
                          : StudioTokens.panelHi
            outline: row.pre ? Qt.rgba(StudioTokens.warn.r, StudioTokens.warn.g, StudioTokens.warn.b, 0.6)
                             : StudioTokens.stroke
            accessibleName: "Tap point"
            accessibleValue: row.tapText
            Accessible.description: row.tapHint
            onClicked: if (row.presenter) row.presenter.toggleTap(row.edgeID)
            StudioInlineHelpTip {
                objectName: "sendTapHelp"
                terse: row.tapTerse
                teaching: row.tapTeaching
                describesParent: false
            }
        }
    }
    StudioRoutingButton {
        objectName: "sendDisconnect"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 18
        text: "\u2715"
        fontSize: 9
        fontWeight: Font.Bold
        textColor: StudioTokens.dim
        helpId: "routing.disconnect"
        accessibleName: row.disconnectLabel
        onClicked: if (row.presenter) row.presenter.disconnectEdge(row.edgeID)
    }
}

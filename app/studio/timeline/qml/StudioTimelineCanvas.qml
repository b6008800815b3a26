import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Timeline

// The arrangement canvas with its pinch, its accessibility and its two alerts.
Item {
    id: pane
    required property var model
    clip: true

    StudioTimelineCanvasItem {
        id: canvas
        objectName: "timelineCanvas"
        anchors.fill: parent
        model: pane.model ? pane.model.viewModel : null
        focus: true
        Accessible.role: Accessible.Canvas
        Accessible.name: "Timeline"
        Accessible.description: "Arrangement canvas. Use the track headers for per-track controls."

        PinchHandler {
            id: pinch
            target: null
            property real startX: 0
            onActiveChanged: {
                if (active)
                    startX = centroid.position.x
                else
                    canvas.endPinch()
            }
            onActiveScaleChanged: {
                if (active)
                    canvas.pinch(activeScale, startX)
            }
        }
    }

    Dialog {
        id: renameAlert
        objectName: "renameAlert"
        title: "Rename Clip"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.NoButton
        TextField {
            id: renameField
            placeholderText: "Clip name"
        }
        footer: DialogButtonBox {
            Button {
                text: "Rename"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }

    Dialog {
        id: tempoAlert
        objectName: "tempoAlert"
        title: "Set tempo"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.NoButton
        property alias text: tempoField.text
        Column {
            spacing: 8
            Label {
                text: "The detected tempo is unavailable. Enter the tempo for this project."
                wrapMode: Text.WordWrap
                width: 280
            }
            TextField {
                id: tempoField
                objectName: "tempoField"
                placeholderText: "BPM"
                text: "120"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "tempoSet"
                text: "Set"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: "Cancel"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: canvas.setTempoText(tempoField.text)
    }
}

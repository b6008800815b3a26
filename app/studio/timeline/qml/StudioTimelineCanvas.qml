import QtQuick
import QtQuick.Controls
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

    StudioTimelineEditing {
        id: editing
        anchors.fill: parent
        model: canvas.model
        canvas: canvas
        onRenameRequested: { renameField.text = ""; renameAlert.open() }
        onTempoRequested: (text) => { tempoAlert.text = text; tempoAlert.open() }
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
        footer: Row {
            spacing: 8
            padding: 8
            Button {
                text: "Rename"
                onClicked: renameAlert.accept()
            }
            Button {
                text: "Cancel"
                onClicked: renameAlert.reject()
            }
        }
        onAccepted: editing.commitRename(renameField.text)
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
        footer: Row {
            spacing: 8
            padding: 8
            Button {
                objectName: "tempoSet"
                text: "Set"
                onClicked: tempoAlert.accept()
            }
            Button {
                text: "Cancel"
                onClicked: tempoAlert.reject()
            }
        }
        onAccepted: canvas.setTempoText(tempoField.text)
    }
}

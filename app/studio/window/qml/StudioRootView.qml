import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Shell.Core
import Velkor.Studio.Window

// The Studio tab until the studio window is built: a read-out of the open
// project with the transport and undo buttons.
Item {
    id: root
    objectName: "studioRootView"

    required property StudioCoordinator coordinator

    StudioReadoutPresenter {
        id: presenter
        coordinator: root.coordinator
        shown: root.visible
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8

        Label {
            text: qsTr("Studio")
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        GridLayout {
            columns: 2
            columnSpacing: 16
            Label { text: qsTr("Revision") }
            Label { objectName: "revision"; text: presenter.revision }
            Label { text: qsTr("Tempo") }
            Label { objectName: "tempo"; text: presenter.tempo }
            Label { text: qsTr("Metre") }
            Label { objectName: "metre"; text: presenter.metre }
            Label { text: qsTr("Length") }
            Label { objectName: "length"; text: presenter.length }
            Label { text: qsTr("Tracks") }
            Label {
                objectName: "tracks"
                text: presenter.tracksText
            }
            Label { text: qsTr("Transport") }
            Label { objectName: "transport"; text: presenter.transport }
            Label { text: qsTr("Project") }
            Label { objectName: "saveStatus"; text: presenter.saveStatus }
        }
        Label {
            objectName: "fallbackReason"
            visible: presenter.fallbackReason.length > 0
            text: qsTr("Demo engine: %1").arg(presenter.fallbackReason)
            wrapMode: Text.WordWrap
            Layout.maximumWidth: 520
        }
        RowLayout {
            spacing: 8
            Button { objectName: "play"; text: qsTr("Play"); focusPolicy: Qt.NoFocus; onClicked: presenter.play() }
            Button { objectName: "stop"; text: qsTr("Stop"); focusPolicy: Qt.NoFocus; onClicked: presenter.stop() }
            Button { objectName: "undo"; text: qsTr("Undo"); focusPolicy: Qt.NoFocus; onClicked: presenter.undo() }
            Button { objectName: "redo"; text: qsTr("Redo"); focusPolicy: Qt.NoFocus; onClicked: presenter.redo() }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Shell

// The "help-window" scene.
ApplicationWindow {
    id: win
    objectName: "help-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Velkor's Music Studio Help")
    width: 900
    height: 700
    minimumWidth: 500
    minimumHeight: 400
    font.pixelSize: Math.round(13 * UiScale.factor)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        Placeholder { title: qsTr("Help"); Layout.fillWidth: true; Layout.preferredHeight: 120 }
        UpdateSettingsView { updateChecker: win.updateChecker; Layout.fillWidth: true }
        Item { Layout.fillHeight: true }
    }
}

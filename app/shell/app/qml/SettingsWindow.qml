import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Shell

// The "settings-window" scene.
ApplicationWindow {
    id: win
    objectName: "settings-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    title: qsTr("Settings")
    width: 1000
    height: 900
    minimumWidth: 980
    minimumHeight: 520
    maximumWidth: 1000
    maximumHeight: 900
    font.pixelSize: Math.round(13 * UiScale.factor)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Placeholder { title: qsTr("Settings"); Layout.fillWidth: true; Layout.preferredHeight: 120 }
        UpdateSettingsView { updateChecker: win.updateChecker; Layout.fillWidth: true }
        Item { Layout.fillHeight: true }
    }
}

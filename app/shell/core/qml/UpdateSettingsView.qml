import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Shell.Core

// The "Software Updates" pane.
GroupBox {
    id: pane
    required property UpdateChecker updateChecker

    ColumnLayout {
        spacing: 12
        Label { text: qsTr("Software Updates"); font.bold: true }
        MenuSeparator { Layout.fillWidth: true }
        CheckBox {
            text: qsTr("Check for updates on startup")
            checked: pane.updateChecker.autoCheckOnStartup
            onToggled: pane.updateChecker.autoCheckOnStartup = checked
        }
        RowLayout {
            ColumnLayout {
                Label { text: qsTr("Current Version: ") + pane.updateChecker.currentVersion }
                Label { text: pane.updateChecker.lastCheckedText; font.pixelSize: 11; opacity: 0.7 }
            }
            Item { Layout.fillWidth: true }
            BusyIndicator { visible: pane.updateChecker.isChecking; running: visible }
            Button {
                visible: !pane.updateChecker.isChecking
                text: qsTr("Check Now"); onClicked: pane.updateChecker.checkNow()
            }
        }
        RowLayout {
            visible: pane.updateChecker.updateAvailable && pane.updateChecker.latestVersionText.length > 0
            Label { text: qsTr("Version %1 is available!").arg(pane.updateChecker.latestVersionText); color: "#007AFF" }
            Item { Layout.fillWidth: true }
            Button { text: qsTr("Download"); highlighted: true; onClicked: pane.updateChecker.downloadUpdate() }
        }
    }
}

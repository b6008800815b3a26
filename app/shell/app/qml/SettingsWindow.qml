import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Shell
import Velkor.Studio.Copilot
import Velkor.Generation
import Velkor.AiSettings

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
    // Within the screen's free height on a small screen.
    height: Math.max(minimumHeight, Math.min(900, Screen.desktopAvailableHeight))
    minimumWidth: 980
    minimumHeight: 520
    maximumWidth: 1000
    maximumHeight: 900
    font.pixelSize: Math.round(13 * UiScale.factor)

    // A plain tab strip until the Settings window proper is built: the
    // assistant's pane first, then the MCP server's pane (the "mcp" tab), the
    // model files (the "models" tab), the self-hosted generation servers (the
    // "serverPool" tab) and last the AI settings page (the "llmModels" tab,
    // "LLM & Models", which also holds the update settings at its foot). The
    // agents pane goes in just before "LLM & Models", in both lists.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            TabButton { text: "Vantorel" }
            TabButton { objectName: "mcp"; text: "MCP / API" }
            TabButton { objectName: "models"; text: "Models" }
            TabButton { objectName: "serverPool"; text: "Server Pool" }
            TabButton { objectName: "llmModels"; text: "LLM && Models"; Accessible.name: "LLM & Models" }
        }
        StackLayout {
            currentIndex: tabs.currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true
            VantorelSettingsPane { objectName: "vantorelPane" }
            StudioMCPSettingsView { objectName: "mcpPane" }
            ManageModelsView { objectName: "modelsPane"; settings: win.app.llmSettings }
            ServerPoolSettingsView { objectName: "serverPoolPane"; pool: win.app.serverPool; settings: win.app.llmSettings }
            LLMSettingsView {
                objectName: "llmModelsPane"
                settings: win.app.llmSettings
                backend: win.app.backendModel
                publisherStore: win.app.publisher
                updateChecker: win.updateChecker
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Shell.Core
import Velkor.Chat
import Velkor.Studio.Copilot
import Velkor.Generation
import Velkor.AiSettings
import Velkor.Settings.Midi

// The settings window's content: a tab strip whose first tab ("agents") is
// the agents pane, which is also what any tab index outside the strip shows;
// then the assistant's pane ("vantorel"), the MCP server ("mcp"), the model
// files ("models"), the self-hosted generation servers ("serverPool") and the
// AI settings page ("llmModels", with the update settings at its foot), the
// MIDI control surfaces ("midi"), then the library's location
// ("libraryLocation") and backups ("libraryBackup").
Item {
    id: view
    objectName: "settingsView"

    required property AgentStore agentStore
    required property ConversationStore conversationStore
    // The application's LLMProviderSettings, ServerPoolManager and back-end bridge.
    required property QtObject settings
    required property QtObject serverPool
    required property QtObject backend
    required property UpdateChecker updateChecker
    // The publishing site's session, for the AI settings page's account.
    property QtObject publisherStore: null
    // The application's library, for the library location and backup panes.
    property QtObject libraryStore: null

    // The selected tab's index; one the strip lacks shows the agents pane.
    property int selectedTab: 0
    readonly property int shownTab: selectedTab >= 0 && selectedTab < tabs.count ? selectedTab : 0

    onShownTabChanged: tabs.currentIndex = shownTab

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.fillWidth: true
            onCurrentIndexChanged: if (currentIndex !== view.shownTab) view.selectedTab = currentIndex
            TabButton { objectName: "agents"; text: "Agents" }
            TabButton { objectName: "vantorel"; text: "Vantorel" }
            TabButton { objectName: "mcp"; text: "MCP / API" }
            TabButton { objectName: "models"; text: "Models" }
            TabButton { objectName: "serverPool"; text: "Server Pool" }
            TabButton { objectName: "llmModels"; text: "LLM && Models"; Accessible.name: "LLM & Models" }
            TabButton { objectName: "midi"; text: "MIDI" }
            TabButton { objectName: "libraryLocation"; text: "Library Location" }
            TabButton { objectName: "libraryBackup"; text: "Library Backup" }
        }
        StackLayout {
            objectName: "settingsPanes"
            currentIndex: view.shownTab
            Layout.fillWidth: true
            Layout.fillHeight: true
            AgentSettingsView {
                objectName: "agentsPane"
                agentStore: view.agentStore
                conversationStore: view.conversationStore
                settings: view.settings
            }
            VantorelSettingsPane { objectName: "vantorelPane" }
            StudioMCPSettingsView { objectName: "mcpPane" }
            ManageModelsView { objectName: "modelsPane"; settings: view.settings }
            ServerPoolSettingsView { objectName: "serverPoolPane"; pool: view.serverPool; settings: view.settings }
            LLMSettingsView {
                objectName: "llmModelsPane"
                settings: view.settings
                backend: view.backend
                publisherStore: view.publisherStore
                updateChecker: view.updateChecker
            }
            MidiSettingsView { objectName: "midiPane"; presenter: MidiSettingsPresenter {} }
            LibraryLocationSettingsView { library: view.libraryStore }
            LibraryBackupSettingsView { library: view.libraryStore }
        }
    }
}

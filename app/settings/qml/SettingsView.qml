import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Shell.Core
import Velkor.Chat.View
import Velkor.Studio.Copilot
import Velkor.Generation.View
import Velkor.Settings.Ai
import Velkor.Settings.Midi
import Velkor.Settings

// The settings window's content: the strip of nine tabs over the pane of the
// selected one. A tab is chosen by its id; an id no tab has shows the agents
// pane with no tab selected. Each pane is built afresh when its tab is
// chosen, and the pane left goes with its state.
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

    // The selected tab's id (Agents 0 at the start).
    property alias selectedTab: choice.selectedTab
    readonly property SettingsViewPresenter presenter: SettingsViewPresenter { id: choice }

    implicitWidth: 980
    implicitHeight: 520

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SettingsTabStrip {
            Layout.fillWidth: true
            selection: choice.selectedTab
            tabs: choice.tabs
            onSelected: (tabId) => choice.selectedTab = tabId
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: StudioTokens.stroke
        }
        Loader {
            id: paneLoader
            objectName: "settingsPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: [agents, llmModels, libraryLocation, libraryBackup, serverPool, models,
                              midi, vantorel, mcp][choice.shownPane]
            onLoaded: choice.dressPopups(item)
            // A pane that makes a popup later asks for it to be dressed too.
            Connections {
                target: paneLoader.item
                ignoreUnknownSignals: true
                function onPopupMade() { choice.dressPopups(paneLoader.item) }
            }
        }
    }

    // The panes are made in this file's context, where `view` is known; the
    // tooling cannot see that through the Loader (and binding them to their
    // creation context stops the Loader from making them in 6.4).
    // qmllint disable unqualified
    Component {
        id: agents
        AgentSettingsView {
            objectName: "agentsPane"
            agentStore: view.agentStore
            conversationStore: view.conversationStore
            settings: view.settings
        }
    }
    Component {
        id: llmModels
        LLMSettingsView {
            objectName: "llmModelsPane"
            settings: view.settings
            backend: view.backend
            publisherStore: view.publisherStore
            updateChecker: view.updateChecker
        }
    }
    Component {
        id: libraryLocation
        LibraryLocationSettingsView { library: view.libraryStore }
    }
    Component {
        id: libraryBackup
        LibraryBackupSettingsView { library: view.libraryStore }
    }
    Component {
        id: serverPool
        ServerPoolSettingsView { objectName: "serverPoolPane"; pool: view.serverPool; settings: view.settings }
    }
    Component {
        id: models
        ManageModelsView { objectName: "modelsPane"; settings: view.settings }
    }
    Component {
        id: midi
        MidiSettingsView { objectName: "midiPane"; presenter: MidiSettingsPresenter {} }
    }
    Component {
        id: vantorel
        VantorelSettingsPane { objectName: "vantorelPane" }
    }
    Component {
        id: mcp
        StudioMCPSettingsView { objectName: "mcpPane" }
    }
    // qmllint enable unqualified
}

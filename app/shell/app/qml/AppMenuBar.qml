import QtQuick
import QtQuick.Controls
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Shell
import Velkor.Studio.Palette.Commands

// The application menus of a main window.
MenuBar {
    id: bar

    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property WindowManager windowManager

    // A command the tab of this tag answers even while another is in front:
    // the tab is made first if it never was.
    signal tabWanted(tag: int)

    AppMenu {
        title: qsTr("&Velkor's Music Studio")
        Action { text: qsTr("Check for Updates..."); onTriggered: bar.commands.checkForUpdates() }
        Action { text: qsTr("Settings..."); shortcut: "Ctrl+,"; onTriggered: bar.commands.openWindow("settings-window") }
        MenuSeparator {}
        Action { text: qsTr("Quit Velkor's Music Studio"); shortcut: "Ctrl+Q"; onTriggered: bar.commands.quit() }
    }
    AppMenu {
        title: qsTr("&File")
        Action { text: qsTr("New Conversation"); shortcut: "Ctrl+N"; onTriggered: bar.commands.newConversation() }
        MenuSeparator {}
        Action { text: qsTr("Save Project"); shortcut: "Ctrl+S"; onTriggered: bar.commands.saveProject() }
    }
    StudioCommandMenu { objectName: "songMenu"; menuName: "song" }
    StudioCommandMenu { objectName: "trackMenu"; menuName: "track" }
    StudioCommandMenu { objectName: "clipMenu"; menuName: "clip" }
    StudioCommandMenu { objectName: "transportMenu"; menuName: "transport" }
    AppMenu {
        title: qsTr("&Library")
        Action { text: qsTr("Import Audio..."); shortcut: "Ctrl+I"; onTriggered: { bar.tabWanted(AppTab.Library); bar.commands.post("ImportAudioToLibrary") } }
        MenuSeparator {}
        Action { text: qsTr("Find in Library"); shortcut: "Ctrl+F"; onTriggered: { bar.tabWanted(AppTab.Library); bar.commands.post("FocusLibrarySearch") } }
        MenuSeparator {}
        Action { text: qsTr("New Artist..."); shortcut: "Shift+Ctrl+A"; onTriggered: { bar.tabWanted(AppTab.Library); bar.commands.post("ShowNewArtist") } }
        Action { text: qsTr("New Album..."); shortcut: "Shift+Ctrl+L"; onTriggered: { bar.tabWanted(AppTab.Library); bar.commands.post("ShowNewAlbum") } }
        MenuSeparator {}
        Action { text: qsTr("Organize All Files"); shortcut: "Shift+Ctrl+O"; onTriggered: bar.commands.organizeAllFiles() }
        Action { text: qsTr("Show Audio Folder in Files"); shortcut: "Shift+Ctrl+D"; onTriggered: bar.commands.showAudioFolder() }
    }
    AppMenu {
        title: qsTr("&Playback")
        Action { objectName: "playPause"; text: qsTr("Play/Pause"); shortcut: "Space"; onTriggered: bar.commands.playPause() }
        Action { text: qsTr("Stop"); shortcut: "Ctrl+."; onTriggered: bar.commands.stopPlayback() }
        MenuSeparator {}
        Action { text: qsTr("Next Track"); shortcut: "Ctrl+Right"; enabled: bar.commands.hasNext; onTriggered: bar.commands.nextTrack() }
        Action { text: qsTr("Previous Track"); shortcut: "Ctrl+Left"; enabled: bar.commands.hasPrevious; onTriggered: bar.commands.previousTrack() }
        MenuSeparator {}
        Action { text: qsTr("Shuffle"); shortcut: "Ctrl+Meta+S"; onTriggered: bar.commands.toggleShuffle() }
        Action { text: qsTr("Repeat"); shortcut: "Shift+Ctrl+R"; onTriggered: bar.commands.cycleRepeat() }
    }
    AppMenu {
        title: qsTr("P&ublisher")
        Action { text: qsTr("Publish Selected"); shortcut: "Shift+Ctrl+P"; onTriggered: { bar.tabWanted(AppTab.Publisher); bar.commands.post("PublishSelected") } }
        // Off on the Studio tab, whose Ctrl+R records: two enabled bindings of one key fire neither.
        Action { text: qsTr("Refresh"); shortcut: "Ctrl+R"; enabled: bar.coordinator.selectedTab !== AppTab.Studio; onTriggered: { bar.tabWanted(AppTab.Publisher); bar.commands.post("RefreshPublisherSection") } }
        MenuSeparator {}
        Action { text: qsTr("Find in Catalogue"); shortcut: "Alt+Ctrl+F"; onTriggered: { bar.tabWanted(AppTab.Publisher); bar.commands.post("FocusCatalogueSearch") } }
    }
    AppMenu {
        id: viewMenu
        title: qsTr("&View")
        Action { text: qsTr("Go to Chat"); shortcut: "Ctrl+1"; onTriggered: bar.commands.goToSection(AppTab.Chat) }
        Action { text: qsTr("Go to Create"); shortcut: "Ctrl+2"; onTriggered: bar.commands.goToSection(AppTab.Create) }
        Action { text: qsTr("Go to Studio"); shortcut: "Ctrl+3"; onTriggered: bar.commands.goToSection(AppTab.Studio) }
        Action { text: qsTr("Go to Stems"); shortcut: "Ctrl+4"; onTriggered: bar.commands.goToSection(AppTab.Stems) }
        Action { text: qsTr("Go to Library"); shortcut: "Ctrl+5"; onTriggered: bar.commands.goToSection(AppTab.Library) }
        Action { text: qsTr("Go to Publisher"); shortcut: "Ctrl+6"; onTriggered: bar.commands.goToSection(AppTab.Publisher) }
        MenuSeparator {}
        Action { text: qsTr("Zoom In"); shortcut: "Ctrl+="; onTriggered: UiScale.zoomIn() }
        Action { text: qsTr("Zoom Out"); shortcut: "Ctrl+-"; onTriggered: UiScale.zoomOut() }
        Action { text: qsTr("Actual Size"); shortcut: "Ctrl+0"; onTriggered: UiScale.actualSize() }
        MenuSeparator {}
        // Made when the menu first opens, in this file's context.
        // qmllint disable unqualified
        Component { StudioViewMenuItemsView { menu: viewMenu } }
        // qmllint enable unqualified
    }
    AppMenu {
        title: qsTr("&Window")
        Action { text: qsTr("Chat with Vantorel"); shortcut: "Shift+Ctrl+S"; onTriggered: bar.commands.openWindow("vantorel-chat-window") }
        MenuSeparator {}
        Action {
            text: bar.windowManager.isLibraryWindowOpen ? qsTr("Close Library Window") : qsTr("Pop Out Library")
            shortcut: "Alt+Ctrl+L"
            onTriggered: bar.commands.toggleLibraryPopout()
        }
        Action {
            text: bar.windowManager.isStudioWindowOpen ? qsTr("Close Studio Window") : qsTr("Pop Out Studio")
            shortcut: "Alt+Ctrl+S"
            onTriggered: bar.commands.toggleStudioPopout()
        }
        MenuSeparator {}
        Action { text: qsTr("Settings"); onTriggered: bar.commands.openWindow("settings-window") }
        Action { text: qsTr("Library"); onTriggered: bar.commands.openWindow("library-window") }
        Action { text: qsTr("Studio"); onTriggered: bar.commands.openWindow("studio-window") }
        Action { text: qsTr("Vantorel"); onTriggered: bar.commands.openWindow("vantorel-chat-window") }
    }
    AppMenu {
        title: qsTr("&Help")
        Action { text: qsTr("Velkor's Music Studio Help"); shortcut: "Ctrl+?"; onTriggered: bar.commands.openWindow("help-window") }
        MenuSeparator {}
        Action { text: qsTr("Search All Studio Commands…"); onTriggered: bar.commands.searchAllStudioCommands() }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Shell.Core
import Velkor.Handoff
import Velkor.Studio.Window
import Velkor.Library.View
import Velkor.LibraryBrowser
import Velkor.Publisher.Screens
import Velkor.Create
import Velkor.Chat.View
import Velkor.SetupWizard
import Velkor.StemSessions.Views
import Velkor.Shell

// The main window: six tabs over the shared stores, the player bar below,
// the toasts on top, the start-up sheets and the missing-library alert.
ApplicationWindow {
    id: root
    objectName: "main-window"

    required property VelkorMusicStudioApp app
    required property ShellCommands commands
    required property StudioCoordinator coordinator
    required property UpdateChecker updateChecker
    required property WindowManager windowManager

    // Display order; each tab's tag is its section's value.
    readonly property var tags: [AppTab.Chat, AppTab.Create, AppTab.Studio, AppTab.Stems,
        AppTab.Library, AppTab.Publisher]

    title: qsTr("Velkor's Music Studio")
    width: 1200
    height: 900
    minimumWidth: 900
    minimumHeight: 600
    visible: true
    font.pixelSize: Math.round(13 * UiScale.factor)

    menuBar: AppMenuBar {
        commands: root.commands
        coordinator: root.coordinator
        windowManager: root.windowManager
        onTabWanted: tag => (tabContent.children[root.tags.indexOf(tag)] as TabSlot).active = true
    }

    Component.onCompleted: {
        // The one tooltip every attached `ToolTip.text` shares: a long text
        // wraps at a readable width, just under its control.
        const shared = tabs.ToolTip.toolTip
        shared.width = Qt.binding(() => Math.min(shared.implicitWidth,
            Math.round((shared.font.pixelSize > 0 ? shared.font.pixelSize : 13) * 26)))
        shared.y = Qt.binding(() => shared.parent ? shared.parent.height + 4 : 0)
        root.commands.mainWindowShown(root)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            focusPolicy: Qt.NoFocus
            currentIndex: Math.max(0, root.tags.indexOf(root.coordinator.selectedTab))
            onCurrentIndexChanged: root.coordinator.selectedTab = root.tags[currentIndex]
            Repeater {
                model: [qsTr("Chat"), qsTr("Create"), qsTr("Studio"), qsTr("Stems"), qsTr("Library"), qsTr("Publisher")]
                delegate: TabButton {
                    required property string modelData
                    text: modelData
                    focusPolicy: Qt.NoFocus
                }
            }
        }
        StackLayout {
            id: tabContent
            objectName: "tabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            // The new tab's frame without the renderer's gathering wait.
            onCurrentIndexChanged: FrameRequests.drawNow(root)
            TabSlot {
                objectName: "chatTab"
                inFront: tabs.currentIndex === 0
                // qmllint disable unqualified
                sourceComponent: EnhancedChatView {
                    agentStore: root.app.agentStore
                    conversationStore: root.app.conversationStore
                    settings: root.app.chatSettings
                    backend: root.app.backendModel
                    studioCoordinator: root.coordinator
                    showsPopoutButton: true
                    onOpenWindowRequested: id => root.commands.openWindow(id)
                }
                // qmllint enable unqualified
            }
            TabSlot {
                objectName: "createTab"
                inFront: tabs.currentIndex === 1
                // qmllint disable unqualified
                sourceComponent: EnhancedStudioView {
                    library: root.app.libraryStore
                    player: root.app.player
                    backend: root.app.backendModel
                    studioCoordinator: root.coordinator
                    sessionStore: root.app.sessionStore
                    generationQueue: root.app.generationQueue
                    llmSettings: root.app.llmSettings
                    serverPool: root.app.serverPool
                    modelAvailability: root.app.modelAvailability
                    stemSessionStore: root.app.stemSessionStore
                }
                // qmllint enable unqualified
            }
            TabSlot {
                objectName: "studioTab"
                // Made at the start wherever the window opens: the window's first width
                // is wide enough for this tab's row.
                madeAtStart: true
                inFront: tabs.currentIndex === 2
                // qmllint disable unqualified
                sourceComponent: StudioRootView { coordinator: root.coordinator; library: root.app.libraryStore }
                // qmllint enable unqualified
            }
            TabSlot {
                objectName: "stemsTab"
                inFront: tabs.currentIndex === 3
                // qmllint disable unqualified
                sourceComponent: StemSessionsView {
                    stemSessionStore: root.app.stemSessionStore
                    coordinator: root.coordinator
                    player: root.app.player
                    libraryStore: root.app.libraryStore
                }
                // qmllint enable unqualified
            }
            TabSlot {
                objectName: "libraryTab"
                inFront: tabs.currentIndex === 4
                // qmllint disable unqualified
                sourceComponent: LibraryView {
                    library: root.app.libraryStore
                    player: root.app.player
                    playbackQueue: root.app.playbackQueue
                    backend: root.app.backendModel
                    studioCoordinator: root.coordinator
                    publisherStore: root.app.publisher
                }
                // qmllint enable unqualified
            }
            TabSlot {
                objectName: "publisherTab"
                inFront: tabs.currentIndex === 5
                // qmllint disable unqualified
                sourceComponent: PublisherView {
                    publisherStore: root.app.publisher
                    libraryStore: root.app.libraryStore
                    backend: root.app.backendModel
                    player: root.app.player
                }
                // qmllint enable unqualified
            }
        }
        // The player bar, made anew each time it shows (a file loaded and
        // the Studio tab not in front), so its gesture and popover start over.
        Loader {
            objectName: "playerBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 90
            active: root.commands.playerHasFile && root.coordinator.selectedTab !== AppTab.Studio
            visible: active
            // The component is made in this file's context, where `root` is known; the
            // tooling cannot see that through the Loader (and binding it to its creation
            // context stops the Loader from making it in 6.4).
            // qmllint disable unqualified
            sourceComponent: PersistentPlayerBar {
                player: root.app.player
                queue: root.app.playbackQueue
            }
            // qmllint enable unqualified
        }
    }

    ToastOverlay {
        anchors.fill: parent
        surface: Toasts.App
    }

    Popup {
        id: updateSheet
        objectName: "updateSheet"
        modal: true
        anchors.centerIn: Overlay.overlay
        padding: 24
        visible: root.app.showUpdateNotification
        closePolicy: root.updateChecker.requiresMandatoryUpdate ? Popup.NoAutoClose
                                                                : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        onClosed: root.app.showUpdateNotification = false
        UpdateNotificationView {
            updateChecker: root.updateChecker
            onDismiss: updateSheet.close()
            onQuitApp: root.commands.quit()
        }
    }

    // The first-run wizard: only its final button closes it. 900 x 800 points
    // where the window has room (800 to 1000 by 700 to 900), else held inside
    // the window with the page scrolling.
    Popup {
        id: wizard
        objectName: "setupWizard"
        modal: true
        closePolicy: Popup.NoAutoClose
        // Below the menu bar: centred in the window's content, not over the whole window.
        parent: root.contentItem
        anchors.centerIn: parent
        padding: 0
        width: Math.min(900, root.width - 32)
        height: Math.min(800, root.contentItem.height - 32)
        visible: root.app.showFirstRunSetup
        onClosed: root.app.showFirstRunSetup = false
        // Made afresh each time the sheet opens, so its state starts over.
        contentItem: Loader {
            active: wizard.visible
            // qmllint disable unqualified
            sourceComponent: SetupWizardView {
                llmSettings: root.app.chatSettings
                backend: root.app.backendModel
                publisherStore: root.app.publisher
                onComplete: root.commands.completeSetup()
                onDismiss: wizard.close()
            }
            // qmllint enable unqualified
        }
    }

    Dialog {
        id: libraryMissing
        objectName: "libraryMissingAlert"
        title: qsTr("Library Drive Not Found")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: root.app.showLibraryPathMissing
        onClosed: root.app.showLibraryPathMissing = false
        Label { objectName: "libraryMissingText"; text: root.commands.libraryPathMissingText }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Use Default Location")
                onClicked: { root.commands.useDefaultLocation(); libraryMissing.close() }
            }
            Button {
                text: qsTr("Open Settings")
                onClicked: { root.commands.openLibraryLocationSettings(); libraryMissing.close() }
            }
            Button {
                text: qsTr("Continue Anyway")
                onClicked: libraryMissing.close()
            }
        }
    }
}

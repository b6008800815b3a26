pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View
import Velkor.Create

// The Create tab's workspace: one scrolling column of the hosted views over
// its own presenter, the volume control in the top-right corner, and the
// run's two alerts. Each window makes its own; the stores are the application's.
Item {
    id: view
    objectName: "enhancedStudioView"

    required property QtObject library
    required property AudioPlayer player
    required property QtObject backend
    required property QtObject studioCoordinator
    required property QtObject sessionStore
    required property QtObject generationQueue
    required property QtObject llmSettings
    required property QtObject serverPool
    required property QtObject modelAvailability
    // Where extract results become a stem session; none: the row does nothing.
    property QtObject stemSessionStore: null

    readonly property EnhancedStudioPresenter p: presenter
    readonly property ProjectHeaderPresenter hp: headerPresenter
    // Visible in a shown window: the workspace has appeared.
    readonly property bool shown: visible && Window.window !== null && Window.visibility !== Window.Hidden
    onShownChanged: if (shown) presenter.viewShown()
    Component.onCompleted: if (shown) presenter.viewShown()

    EnhancedStudioPresenter {
        id: presenter
        library: view.library
        player: view.player
        backend: view.backend
        studioCoordinator: view.studioCoordinator
        sessionStore: view.sessionStore
        generationQueue: view.generationQueue
        llmSettings: view.llmSettings
        serverPool: view.serverPool
        modelAvailability: view.modelAvailability
        stemSessionStore: view.stemSessionStore
        containerWidth: view.width
    }

    // Owned here so that the header's state, its Generate lock included,
    // outlives a rebuild of the header.
    ProjectHeaderPresenter {
        id: headerPresenter
        workspace: presenter
    }

    ScrollView {
        id: scroll
        objectName: "workspaceScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        contentHeight: column.y + column.implicitHeight + 24
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        // The column takes the view's width, so there is never anything to scroll
        // sideways; an as-needed bar would still stand, empty, over the column's
        // foot and take the presses meant for what lies there.
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        ColumnLayout {
            id: column
            objectName: "workspaceColumn"
            x: 24
            // Below the floating volume control, so it covers none of the header's buttons.
            y: volumeControl.y + volumeControl.height + 8
            width: Math.max(0, scroll.availableWidth - 48)
            spacing: 20

            ProjectHeaderView {
                objectName: "projectHeader"
                presenter: headerPresenter
                Layout.fillWidth: true
            }
            ParameterControlsView {
                objectName: "parameterForm"
                parameters: presenter.parameters
                isEnhancingCaption: presenter.isEnhancingCaption
                availableWidth: presenter.availableWidth
                llmSettings: view.llmSettings
                modelAvailability: view.modelAvailability
                library: view.library
                viewport: scroll.contentItem as Flickable
                onEnhanceCaption: presenter.enhanceCaption()
                Layout.fillWidth: true
            }
            GenerationQueueView {
                generationQueue: view.generationQueue
                availableWidth: presenter.availableWidth
                visible: presenter.showQueuePanel
                Layout.fillWidth: true
            }
            InteractiveWaveformView {
                sections: presenter.sections
                currentTime: presenter.currentPlaybackTime
                duration: presenter.parameters.duration
                isPlaying: view.player ? view.player.isPlaying : false
                Layout.fillWidth: true
            }
            VariantsGridView {
                objectName: "variantsGrid"
                visible: presenter.variants.count > 0
                variants: presenter.variants
                player: view.player
                sessionStore: view.sessionStore
                backend: view.backend
                availableWidth: presenter.availableWidth
                viewport: scroll.contentItem as Flickable
                onDeleteRequested: (variantId) => presenter.deleteVariant(variantId)
                Layout.fillWidth: true
            }
            StemSessionRow {
                objectName: "stemSessionRow"
                visible: presenter.showStemSessionRow
                onOpen: presenter.openExtractResultsAsStemSession()
                Layout.fillWidth: true
            }
        }
    }

    VolumeControlView {
        id: volumeControl
        objectName: "volumeControl"
        player: view.player
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 24
    }

    component Alert: Dialog {
        id: alert
        required property string message
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 40 : 460)
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            radius: 12
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
        header: Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            topPadding: 18
            leftPadding: 20
            rightPadding: 20
            text: alert.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: StudioTokens.text
            wrapMode: Text.Wrap
        }
        contentItem: Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: alert.message
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: StudioTokens.dim
        }
        // One button that only dismisses, as Escape does.
        footer: Item {
            implicitHeight: ok.implicitHeight + 28
            Button {
                id: ok
                objectName: alert.objectName + "OK"
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("OK")
                onClicked: alert.close()
            }
        }
    }

    Alert {
        id: generationAlert
        objectName: "generationFailedAlert"
        title: qsTr("Generation Failed")
        message: presenter.generationErrorMessage
        onClosed: presenter.showGenerationError = false
    }
    Alert {
        id: enhanceAlert
        objectName: "enhanceFailedAlert"
        title: qsTr("AI Enhancement Failed")
        message: presenter.enhanceErrorMessage
        onClosed: presenter.showEnhanceError = false
    }
    Connections {
        target: presenter
        function onShowGenerationErrorChanged() {
            if (presenter.showGenerationError) generationAlert.open(); else generationAlert.close()
        }
        function onShowEnhanceErrorChanged() {
            if (presenter.showEnhanceError) enhanceAlert.open(); else enhanceAlert.close()
        }
    }
}

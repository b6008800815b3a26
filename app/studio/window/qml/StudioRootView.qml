import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velkor.Studio.Export
import Velkor.Foundation
import Velkor.Handoff
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Timeline
import Velkor.Studio.Timeline.TrackHeader
import Velkor.Studio.Routing.View
import Velkor.Studio.Mixer
import Velkor.Studio.Inspector
import Velkor.Studio.PianoRoll
import Velkor.Studio.Keyboard
import Velkor.Studio.Palette
import Velkor.Studio.Instruments.SoundPicker
import Velkor.Studio.RecordBar
import Velkor.Studio.Palette.Commands
import Velkor.Studio.Copilot
import Velkor.Studio.Browser.View

// The whole Studio tab: the toolbar row, the record bar and the workspace,
// the timeline between the side and bottom panes at their persisted sizes.
Item {
    id: root
    objectName: "studioRootView"

    required property StudioCoordinator coordinator
    // The music library the side browser lists; none shows an empty one.
    property QtObject library: null
    // Tests hand in a presenter of their own; the application gets one made here.
    property StudioRootPresenter presenter: null

    readonly property StudioRootPresenter p: presenter
    // Before the presenter exists every pane reads as hidden and empty.
    readonly property var noPane: ({ visible: false, available: 0, size: 0, horizontal: true,
                                     growth: 1, label: "", help: "" })
    readonly property var panes: p ? p.panes : ({ browser: noPane, inspector: noPane,
                                                  copilot: noPane, pianoRoll: noPane,
                                                  routing: noPane, mixer: noPane,
                                                  keyboard: noPane })
    readonly property bool exposed: visible && Window.window !== null && Window.window.visible
    // The piano roll slides in when it opens on a clip made for editing.
    property real pianoRollReveal: 1

    Component {
        id: ownPresenter
        StudioRootPresenter {}
    }
    Component.onCompleted: if (!presenter) presenter = ownPresenter.createObject(root)

    Binding { target: root.p; property: "coordinator"; value: root.coordinator; when: root.p !== null }
    Binding { target: root.p; property: "shown"; value: root.exposed; when: root.p !== null }

    Accessible.role: Accessible.Pane
    Accessible.name: "Studio"

    Rectangle {
        anchors.fill: parent
        color: StudioTokens.bg
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: root.p !== null

        StudioToolbar {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            studio: root.p
        }

        StudioRecordBar {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            model: root.p
        }

        Item {
            id: workspace
            objectName: "workspace"
            Layout.fillWidth: true
            Layout.fillHeight: true
            onWidthChanged: if (root.p && width > 0) root.p.workspaceWidth = width
            onHeightChanged: if (root.p && height > 0) root.p.workspaceHeight = height

            RowLayout {
                anchors.fill: parent
                spacing: 0

                StudioBrowserView {
                    objectName: "browser"
                    visible: root.panes.browser.visible
                    Layout.fillHeight: true
                    Layout.preferredWidth: root.panes.browser.size
                    model: root.p
                    paneWidth: root.panes.browser.size
                    library: root.library
                }
                StudioPaneDivider {
                    objectName: "divider.browser"
                    visible: root.panes.browser.visible
                    Layout.fillHeight: true
                    paneId: "browser"
                    sizes: (root.p ? root.p.paneSizes : null)
                    available: root.panes.browser.available
                    horizontal: true
                    growth: root.panes.browser.growth
                    accessibleLabel: root.panes.browser.label
                    help: root.panes.browser.help
                }

                ColumnLayout {
                    objectName: "centre"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        spacing: 0
                        StudioTrackHeaderColumn {
                            Layout.fillHeight: true
                            Layout.preferredWidth: implicitWidth
                            model: root.p
                        }
                        StudioTimelineCanvas {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            model: root.p
                        }
                    }

                    StudioPaneDivider {
                        objectName: "divider.pianoRoll"
                        visible: root.panes.pianoRoll.visible
                        Layout.fillWidth: true
                        paneId: "pianoRoll"
                        sizes: (root.p ? root.p.paneSizes : null)
                        available: root.panes.pianoRoll.available
                        horizontal: false
                        growth: root.panes.pianoRoll.growth
                        accessibleLabel: root.panes.pianoRoll.label
                        help: root.panes.pianoRoll.help
                    }
                    StudioPianoRollPane {
                        objectName: "pianoRoll"
                        visible: root.panes.pianoRoll.visible
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.panes.pianoRoll.size * root.pianoRollReveal
                        controller: (root.p ? root.p.pianoRoll : null)
                        frameStats: null
                        paneHeight: root.panes.pianoRoll.size
                    }

                    StudioPaneDivider {
                        objectName: "divider.routing"
                        visible: root.panes.routing.visible
                        Layout.fillWidth: true
                        paneId: "routing"
                        sizes: (root.p ? root.p.paneSizes : null)
                        available: root.panes.routing.available
                        horizontal: false
                        growth: root.panes.routing.growth
                        accessibleLabel: root.panes.routing.label
                        help: root.panes.routing.help
                    }
                    StudioRoutingPane {
                        objectName: "routing"
                        visible: root.panes.routing.visible
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.panes.routing.size
                        controller: root.p ? root.p.routing : null
                    }

                    StudioPaneDivider {
                        objectName: "divider.mixer"
                        visible: root.panes.mixer.visible
                        Layout.fillWidth: true
                        paneId: "mixer"
                        sizes: (root.p ? root.p.paneSizes : null)
                        available: root.panes.mixer.available
                        horizontal: false
                        growth: root.panes.mixer.growth
                        accessibleLabel: root.panes.mixer.label
                        help: root.panes.mixer.help
                    }
                    StudioMixerDock {
                        objectName: "mixer"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        model: (root.p ? root.p.viewModel : null)
                        stripsHeight: root.panes.mixer.size
                    }

                    StudioPaneDivider {
                        objectName: "divider.keyboard"
                        visible: root.panes.keyboard.visible
                        Layout.fillWidth: true
                        paneId: "keyboard"
                        sizes: (root.p ? root.p.paneSizes : null)
                        available: root.panes.keyboard.available
                        horizontal: false
                        growth: root.panes.keyboard.growth
                        accessibleLabel: root.panes.keyboard.label
                        help: root.panes.keyboard.help
                    }
                    StudioOnScreenKeyboardPane {
                        objectName: "keyboard"
                        visible: root.panes.keyboard.visible
                        Layout.fillWidth: true
                        Layout.preferredHeight: root.panes.keyboard.size
                        controller: (root.p ? root.p.keyboard : null)
                        model: (root.p ? root.p.viewModel : null)
                        paneHeight: root.panes.keyboard.size
                    }
                }

                StudioPaneDivider {
                    objectName: "divider.inspector"
                    visible: root.panes.inspector.visible
                    Layout.fillHeight: true
                    paneId: "inspector"
                    sizes: (root.p ? root.p.paneSizes : null)
                    available: root.panes.inspector.available
                    horizontal: true
                    growth: root.panes.inspector.growth
                    accessibleLabel: root.panes.inspector.label
                    help: root.panes.inspector.help
                }
                StudioInspectorView {
                    objectName: "inspector"
                    visible: root.panes.inspector.visible
                    Layout.fillHeight: true
                    Layout.preferredWidth: root.panes.inspector.size
                    model: root.p
                    paneWidth: root.panes.inspector.size
                }

                StudioPaneDivider {
                    objectName: "divider.copilot"
                    visible: root.panes.copilot.visible
                    Layout.fillHeight: true
                    paneId: "copilot"
                    sizes: (root.p ? root.p.paneSizes : null)
                    available: root.panes.copilot.available
                    horizontal: true
                    growth: root.panes.copilot.growth
                    accessibleLabel: root.panes.copilot.label
                    help: root.panes.copilot.help
                }
                StudioCopilotDock {
                    objectName: "copilot"
                    Layout.fillHeight: true
                    Layout.preferredWidth: implicitWidth
                    studio: root.p
                    panelWidth: root.panes.copilot.size
                    open: (root.p ? root.p.copilotOpen : true)
                    onSetOpen: (open) => { root.p.copilotOpen = open }
                }
            }
        }
    }

    // The frame-time readout, clear of the inspector.
    StudioFrameHUDView {
        objectName: "hud"
        visible: root.p !== null && (root.p ? root.p.hudVisible : false)
        presenter: root.p
        y: 52
        x: root.width - width - (root.p ? root.p.hudRightInset : 16)
    }

    // ---- sheets, overlays and alerts over the studio ----
    StudioCoachMarksView {
        id: coachMarks
        objectName: "coachMarks"
        // The card shows itself while presented and while it slides away.
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        // Presented from the step 0 each time; finishing clears the flag.
        onIsPresentedChanged: {
            if (coachMarks.isPresented)
                coachMarks.step = 0
            else if (root.p)
                root.p.showCoachMarks = false
        }
    }
    Binding {
        target: coachMarks
        property: "isPresented"
        value: root.p !== null && root.p.showCoachMarks
    }

    NumberAnimation {
        id: pianoRollSlide
        target: root
        property: "pianoRollReveal"
        from: 0
        to: 1
        duration: 150
        easing.type: Easing.OutQuad
    }
    Connections {
        target: root.p
        function onPianoRollSlidIn() { pianoRollSlide.restart() }
    }

    StudioProgressOverlay {
        objectName: "landingOverlay"
        anchors.fill: parent
        shown: root.p !== null && root.p.landing
        title: "Opening in Studio"
        detail: "Finding the beat, splitting the stems, laying out the bars."
    }
    StudioProgressOverlay {
        objectName: "separationOverlay"
        anchors.fill: parent
        shown: root.p !== null && root.p.separating
        title: "Splitting the song into its parts"
        detail: root.p ? root.p.separationStatus : ""
    }

    StudioAlert {
        objectName: "landingAlert"
        title: "Open in Studio failed"
        message: root.p ? root.p.landingError : ""
        visible: root.p !== null && root.p.landingError.length > 0
        onDismissed: if (root.p) root.p.dismissLandingError()
    }
    StudioAlert {
        objectName: "separationAlert"
        title: "Could not split that song"
        message: root.p ? root.p.separationError : ""
        visible: root.p !== null && root.p.separationError.length > 0
        onDismissed: if (root.p) root.p.dismissSeparationError()
    }

    // The export sheet: a new one over a fresh dialog at every presentation;
    // closing it by its button clears the flag, clearing the flag closes it.
    property var exportSheet: null
    Component {
        id: exportSheetComponent
        ExportSheet {
            objectName: "exportSheet"
            scrolls: true
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        }
    }
    Connections {
        target: root.p
        function onExportSheetChanged() { root.syncExportSheet() }
    }
    function syncExportSheet() {
        const wanted = root.p !== null && root.p.exportSheetShown && root.p.exportDialog !== null
        if (wanted && root.exportSheet === null) {
            const sheet = exportSheetComponent.createObject(root, { presenter: root.p.exportDialog })
            sheet.closed.connect(() => {
                if (root.exportSheet === sheet)
                    root.exportSheet = null
                sheet.destroy()
                if (root.p)
                    root.p.exportSheetShown = false
            })
            root.exportSheet = sheet
            sheet.open()
        } else if (!wanted && root.exportSheet !== null) {
            root.exportSheet.close()
        }
    }

    // The instrument editor of the track the view model names, made the first time it opens.
    SheetSlot {
        id: instrumentSlot
        wanted: root.p !== null && root.p.instrumentSheetShown
        // Made in this file's context, where `root` and the slot are known.
        // qmllint disable unqualified
        Popup {
            id: instrumentSheet
            objectName: "instrumentSheet"
            modal: true
            dim: true
            closePolicy: Popup.CloseOnEscape
            focus: true
            anchors.centerIn: Overlay.overlay
            padding: 0
            Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
            visible: instrumentSlot.wanted
            onClosed: if (root.p) root.p.instrumentSheetShown = false
            contentItem: StudioInstrumentView {
                objectName: "instrumentView"
                visible: root.p !== null && root.p.instrumentSheetShown
                model: root.p ? root.p.viewModel : null
                trackID: root.p ? root.p.instrumentTrackID : ""
                initiallyShowsRawControls: false
                onCloseRequested: if (root.p) root.p.instrumentSheetShown = false
            }
        }
        // qmllint enable unqualified
    }
    // ---- end of sheets, overlays and alerts ----

    // The song the stem split asks for: one audio file, confirmed with "Split".
    FileDialog {
        id: songDialog
        objectName: "songDialog"
        fileMode: FileDialog.OpenFile
        title: root.p ? root.p.songChooser.title : ""
        acceptLabel: root.p ? root.p.songChooser.acceptLabel : ""
        nameFilters: root.p ? root.p.songChooser.nameFilters : []
        onAccepted: if (root.p) root.p.songChooser.accept(songDialog.selectedFile)
        onRejected: if (root.p) root.p.songChooser.cancel()
    }
    Connections {
        target: root.p ? root.p.songChooser : null
        function onAskingChanged() {
            if (root.p && root.p.songChooser.asking)
                songDialog.open()
            else if (songDialog.visible)
                songDialog.close()
        }
    }

    StudioCommandPalette {
        objectName: "commandPalette"
        anchors.fill: parent
        shown: root.p ? root.p.paletteShown : false
        model: root.p ? root.p.viewModel : null
        pianoRoll: root.p ? root.p.pianoRoll : null
        // The Effects panel's controller only while the panel is shown.
        routing: root.p && root.p.routingShown ? root.p.routing : null
        onDismissed: if (root.p) root.p.paletteShown = false
    }

    ToastOverlay {
        x: 10
        y: 46
        width: root.width - 20
        height: 80
        surface: Toasts.Studio
    }
}

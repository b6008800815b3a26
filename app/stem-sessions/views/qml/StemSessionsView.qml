import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Library.View
import Velkor.Theme
import Velkor.StemSessions.Views

// The Stems tab: the sessions on the left, the selected session's editor on
// the right (or what to do without one), the undo keys while shown, and the
// rename, delete and split-failure alerts.
Item {
    id: view
    objectName: "stemSessionsView"

    required property QtObject stemSessionStore
    required property QtObject coordinator
    required property AudioPlayer player
    required property QtObject libraryStore
    readonly property StemSessionsPresenter presenter: tab

    StemSessionsPresenter {
        id: tab
        stemSessionStore: view.stemSessionStore
        coordinator: view.coordinator
        player: view.player
        libraryStore: view.libraryStore
        // Shown: this tab in front in a window on screen.
        shown: view.visible && view.Window.window !== null && view.Window.window.visible
               && view.Window.visibility !== Window.Minimized
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        StemSessionSidebar {
            presenter: tab
            SplitView.minimumWidth: 220
            SplitView.preferredWidth: 260
            SplitView.maximumWidth: 340
        }

        Item {
            SplitView.fillWidth: true

            Loader {
                objectName: "editorSlot"
                anchors.fill: parent
                active: tab.hasSelectedSession
                // The component is made in this file's context, where `tab` is known; the
                // tooling cannot see that through the Loader.
                // qmllint disable unqualified
                sourceComponent: StemSessionEditorView {
                    id: editor
                    document: tab.selectedSession
                    engine: tab.engine
                    store: tab.store
                    undoManager: tab.undoManager
                    onAddStemsRequested: tab.addStemsFromFiles()
                    onBounceRequested: tab.bounceSession(editor.document)
                    onOpenInStudioRequested: stems => tab.openInStudio(stems)
                }
                // qmllint enable unqualified
            }

            ColumnLayout {
                objectName: "noSelectionPlaceholder"
                anchors.centerIn: parent
                width: Math.min(parent.width - 40, 380)
                visible: !tab.hasSelectedSession
                spacing: 12

                StudioIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "slider.horizontal.3"
                    size: 44
                    color: Theme.systemPurple
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Select a stem session")
                    font.pixelSize: Theme.title3PixelSize
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Every part of the song on its own lane: hear just the vocal, or the song without it, set each part's level, then bounce the result to one file or open the set in the Studio.")
                    font.pixelSize: Theme.subheadlinePixelSize
                    color: Theme.secondaryText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    FileChooserDialog {
        objectName: "splitChooserDialog"
        chooser: tab.splitChooser
    }
    FileChooserDialog {
        objectName: "stemsChooserDialog"
        chooser: tab.stemsChooser
    }
    FileChooserDialog {
        objectName: "bounceChooserDialog"
        chooser: tab.bounceChooser
    }

    // The window's undo while this tab is in front; a focused text field keeps its own.
    Shortcut {
        sequence: "Ctrl+Z"
        context: Qt.WindowShortcut
        enabled: tab.shown
        onActivated: tab.undo()
    }
    Shortcut {
        sequence: "Ctrl+Shift+Z"
        context: Qt.WindowShortcut
        enabled: tab.shown
        onActivated: tab.redo()
    }

    Dialog {
        id: renameAlert
        objectName: "renameAlert"
        title: qsTr("Rename Session")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: tab.renameTargetID.length > 0
        onAccepted: tab.confirmRename()
        onClosed: tab.cancelRename()
        onOpened: renameField.forceActiveFocus()

        TextField {
            id: renameField
            objectName: "renameField"
            implicitWidth: 280
            placeholderText: qsTr("Session name")
            text: tab.renameText
            onTextEdited: tab.renameText = text
            onAccepted: renameAlert.accept()
            Accessible.name: qsTr("Session name")
        }
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "renameButton"
                text: qsTr("Rename")
                Accessible.name: text
                onClicked: renameAlert.accept()
            }
            Button {
                objectName: "renameCancelButton"
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: renameAlert.reject()
            }
        }
    }

    Dialog {
        id: deleteAlert
        objectName: "deleteAlert"
        title: qsTr("Delete Stem Session?")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: tab.deleteTargetID.length > 0
        onAccepted: tab.confirmDelete()
        onClosed: tab.cancelDelete()

        width: 400
        Label {
            width: deleteAlert.availableWidth
            text: qsTr("This deletes the session and its copied stem audio files. This cannot be undone.")
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "deleteButton"
                text: qsTr("Delete")
                palette.buttonText: Theme.systemRed
                Accessible.name: text
                onClicked: deleteAlert.accept()
            }
            Button {
                objectName: "deleteCancelButton"
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: deleteAlert.reject()
            }
        }
    }

    Dialog {
        id: splitFailureAlert
        objectName: "splitFailureAlert"
        title: qsTr("Could not split that song")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: tab.shown && StemSeparationRun.failure.length > 0
        // Dismissed in any way on the tab: gone for every screen.
        onClosed: if (tab.shown) StemSeparationRun.failure = ""

        width: 460
        Label {
            objectName: "splitFailureMessage"
            width: splitFailureAlert.availableWidth
            text: StemSeparationRun.failure
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "splitFailureOkButton"
                text: qsTr("OK")
                Accessible.name: text
                onClicked: splitFailureAlert.reject()
            }
        }
    }

    Dialog {
        id: bounceAlert
        objectName: "bounceCompleteAlert"
        title: qsTr("Bounce Complete")
        modal: true
        anchors.centerIn: Overlay.overlay
        visible: tab.completedBounce.active
        onClosed: tab.dismissCompletedBounce()
        width: 460

        Label {
            objectName: "bounceCompleteMessage"
            width: bounceAlert.availableWidth
            text: tab.completedBounce.message
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: DialogButtonBox {
            alignment: Qt.AlignRight
            Button {
                objectName: "addToLibraryButton"
                text: qsTr("Add to Library")
                Accessible.name: text
                onClicked: tab.addBounceToLibrary()
            }
            Button {
                objectName: "bounceDoneButton"
                text: qsTr("Done")
                Accessible.name: text
                onClicked: bounceAlert.reject()
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Settings

// The "Library Location" pane: the data folder in force with its size and
// badge, the folder in the file manager, and a confirmed move of the whole
// library into a chosen folder or back to the default one. Its information
// is read again each time the pane comes on screen.
ScrollView {
    id: pane
    objectName: "libraryLocationPane"

    // The application's LibraryStore.
    required property QtObject library
    readonly property LibraryLocationPresenter presenter: presenter

    contentWidth: availableWidth
    clip: true

    onVisibleChanged: if (visible) presenter.refreshInfo()
    Component.onCompleted: if (visible) presenter.refreshInfo()

    LibraryLocationPresenter {
        id: presenter
        library: pane.library
    }
    FolderChooserDialog { chooser: presenter.chooser }

    component Heading: Text {
        font.pixelSize: Theme.bodyPixelSize + 2
        font.weight: Font.DemiBold
        color: StudioTokens.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: StudioTokens.stroke
    }
    component StatusRow: Rectangle {
        id: status
        required property string symbol
        required property color tint
        property string text
        property color textColor: StudioTokens.text
        property bool busy: false
        Layout.fillWidth: true
        implicitHeight: statusRow.implicitHeight + 16
        radius: 6
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.10)
        RowLayout {
            id: statusRow
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 8
            StudioIcon {
                id: spinner
                objectName: "moveSpinner"
                visible: status.busy
                symbol: "arrow.clockwise"
                color: StudioTokens.dim
                size: 14; implicitWidth: 14; implicitHeight: 14
                Accessible.role: Accessible.Animation
                Accessible.name: "In progress"
                RotationAnimator on rotation {
                    running: spinner.visible
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                }
            }
            StudioIcon {
                visible: !status.busy
                symbol: status.symbol
                color: status.tint
                size: 14; implicitWidth: 14; implicitHeight: 14
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: status.text
                color: status.textColor
                font.pixelSize: Theme.captionPixelSize
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        x: 24
        width: pane.availableWidth - 48
        spacing: 20

        Item { Layout.preferredHeight: 4 }
        ColumnLayout {
            spacing: 4
            Text {
                text: "Library Location"
                font.pixelSize: Theme.bodyPixelSize + 6
                font.weight: Font.DemiBold
                color: StudioTokens.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "Choose where your audio library and metadata are stored"
                font.pixelSize: Theme.bodyPixelSize
                color: StudioTokens.dim
            }
        }
        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Heading { text: "Current Location" }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: currentRow.implicitHeight + 24
                radius: 8
                color: StudioTokens.panel
                RowLayout {
                    id: currentRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    StudioIcon {
                        objectName: "driveIcon"
                        symbol: presenter.isCustomLocation ? "externaldrive" : "internaldrive"
                        color: presenter.isCustomLocation ? Theme.systemBlue : StudioTokens.dim
                        size: 22; implicitWidth: 22; implicitHeight: 22
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        TextEdit {
                            objectName: "currentPath"
                            Layout.fillWidth: true
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.WrapAnywhere
                            text: presenter.currentPath
                            font.family: "monospace"
                            font.pixelSize: Theme.captionPixelSize
                            color: StudioTokens.text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        RowLayout {
                            spacing: 8
                            Text {
                                objectName: "librarySize"
                                text: presenter.librarySize
                                font.pixelSize: Theme.captionPixelSize
                                color: StudioTokens.dim
                            }
                            Rectangle {
                                readonly property color tint: presenter.isCustomLocation ? Theme.systemBlue : Theme.systemGray
                                implicitWidth: badge.implicitWidth + 12
                                implicitHeight: badge.implicitHeight + 4
                                radius: 4
                                color: Qt.rgba(tint.r, tint.g, tint.b, 0.20)
                                Text {
                                    id: badge
                                    objectName: "locationBadge"
                                    anchors.centerIn: parent
                                    text: presenter.isCustomLocation ? "Custom Location" : "Default"
                                    font.pixelSize: Theme.captionPixelSize - 2
                                    font.weight: Font.DemiBold
                                    color: presenter.isCustomLocation ? Theme.systemBlue : StudioTokens.dim
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "showLibraryFolder"
                        text: "Show in Files"
                        Accessible.name: text
                        onClicked: presenter.showInFiles()
                    }
                }
            }
        }
        Divider {}

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            Heading { text: "Move Library" }
            StatusRow {
                symbol: "info.circle"
                tint: Theme.systemBlue
                textColor: StudioTokens.dim
                text: "Move your entire audio library to a different location, such as an external drive. All audio files, artwork, and metadata will be moved. The app will use the new location going forward."
            }
            RowLayout {
                spacing: 12
                SymbolButton {
                    objectName: "chooseNewLocation"
                    text: "Choose New Location..."
                    symbol: "folder.badge.plus"
                    highlighted: true
                    enabled: !presenter.isMoving
                    onClicked: presenter.chooseNewLocation()
                }
                SymbolButton {
                    objectName: "resetToDefault"
                    visible: presenter.isCustomLocation
                    text: "Reset to Default"
                    symbol: "arrow.uturn.backward"
                    enabled: !presenter.isMoving
                    onClicked: presenter.requestReset()
                }
            }
            StatusRow {
                objectName: "moveProgressRow"
                visible: presenter.isMoving
                busy: true
                symbol: "clock"
                tint: Theme.systemGray
                text: presenter.moveProgress.length > 0 ? presenter.moveProgress : "Moving library..."
            }
            StatusRow {
                objectName: "moveErrorRow"
                visible: presenter.moveError.length > 0
                symbol: "exclamationmark.triangle.fill"
                tint: Theme.systemRed
                textColor: Theme.systemRed
                text: presenter.moveError
            }
            StatusRow {
                objectName: "moveSuccessRow"
                visible: presenter.moveSuccess.length > 0
                symbol: "checkmark.circle.fill"
                tint: Theme.systemGreen
                text: presenter.moveSuccess
            }
        }
        Item { Layout.preferredHeight: 4 }
    }

    component Confirmation: Dialog {
        id: confirmation
        property string message
        property string actionText
        property bool destructive: false
        signal confirmed()
        signal cancelled()
        property bool shown: false
        modal: true
        width: 460
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape
        contentItem: Text {
            text: confirmation.message
            wrapMode: Text.WordWrap
            color: StudioTokens.text
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { text: "Cancel"; objectName: confirmation.objectName + "Cancel"; Accessible.name: text; onClicked: confirmation.reject() }
            Button {
                text: confirmation.actionText
                objectName: confirmation.objectName + "Confirm"
                Accessible.name: text
                palette.buttonText: confirmation.destructive ? Theme.systemRed : StudioTokens.text
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                onClicked: confirmation.accept()
            }
        }
        onAccepted: confirmed()
        onRejected: cancelled()
        // Escape is Cancel, whichever way the popup closes.
        onClosed: if (shown) cancelled()
        onShownChanged: if (shown && !visible) open(); else if (!shown && visible) close()
    }
    Confirmation {
        objectName: "moveConfirmation"
        title: "Move Library"
        shown: presenter.showMoveConfirmation
        message: presenter.moveConfirmationMessage
        actionText: "Move Library"
        onConfirmed: presenter.confirmMove()
        onCancelled: presenter.cancelMove()
    }
    Confirmation {
        objectName: "resetConfirmation"
        title: "Reset to Default Location"
        shown: presenter.showResetConfirmation
        message: presenter.resetConfirmationMessage
        actionText: "Move Back to Default"
        destructive: true
        onConfirmed: presenter.confirmReset()
        onCancelled: presenter.cancelReset()
    }
}

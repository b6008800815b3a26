pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The bar over the ticked tracks: how many there are, and six buttons that
// each tell the caller at once, except "Delete All", which asks first.
// It neither reads nor changes the selection.
Control {
    id: bar
    objectName: "batchOperationsToolbar"

    required property int selectedCount
    signal moveAll()
    signal deleteAll()
    signal autoNameAll()
    signal exportAll()
    signal selectAll()
    signal deselectAll()

    property bool showDeleteConfirmation: false
    readonly property color accent: bar.palette.highlight
    readonly property color destructive: Theme.toastError

    padding: 0
    onShowDeleteConfirmationChanged: {
        if (bar.showDeleteConfirmation) confirm.open();
        else confirm.close();
    }

    component BarButton: Button {
        id: button
        required property string symbol
        required property string help
        property color tint: button.palette.buttonText
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                Layout.alignment: Qt.AlignVCenter
                symbol: button.symbol
                size: 14
                color: button.tint
            }
            Label {
                Layout.alignment: Qt.AlignVCenter
                text: button.text
                color: button.tint
                font: button.font
            }
        }
        ToolTip.visible: button.hovered
        ToolTip.text: button.help
        ToolTip.delay: 500
        Accessible.name: button.text
        Accessible.description: button.help
    }

    background: Rectangle {
        color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.1)
    }

    contentItem: ColumnLayout {
        spacing: 0
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: bar.palette.mid
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 16
            Label {
                objectName: "selectedCountLabel"
                text: bar.selectedCount + " track(s) selected"
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            BarButton {
                objectName: "selectAllButton"
                text: "Select All"
                symbol: "checkmark.circle"
                help: "Select all tracks"
                onClicked: bar.selectAll()
            }
            BarButton {
                objectName: "deselectAllButton"
                text: "Deselect All"
                symbol: "circle"
                help: "Deselect all tracks"
                onClicked: bar.deselectAll()
            }
            Rectangle {
                implicitWidth: 1
                implicitHeight: 20
                color: bar.palette.mid
            }
            BarButton {
                objectName: "moveAllButton"
                text: "Move All"
                symbol: "folder"
                help: "Move selected tracks to a different artist/album"
                onClicked: bar.moveAll()
            }
            BarButton {
                objectName: "autoNameAllButton"
                text: "Auto-name All"
                symbol: "sparkles"
                help: "Generate AI titles for selected tracks"
                onClicked: bar.autoNameAll()
            }
            BarButton {
                objectName: "exportSelectedButton"
                text: "Export Selected"
                symbol: "square.and.arrow.up"
                help: "Export selected tracks to a folder"
                onClicked: bar.exportAll()
            }
            BarButton {
                objectName: "deleteAllButton"
                text: "Delete All"
                symbol: "trash"
                help: "Delete selected tracks from the library"
                tint: bar.destructive
                onClicked: bar.showDeleteConfirmation = true
            }
        }
    }

    // The confirmation; any way of closing it sets the flag back.
    Dialog {
        id: confirm
        objectName: "deleteConfirmation"
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        contentWidth: 360
        modal: true
        title: "Delete " + bar.selectedCount + " track(s)?"
        onClosed: bar.showDeleteConfirmation = false

        Label {
            objectName: "deleteMessage"
            width: 360
            wrapMode: Text.WordWrap
            text: "This will permanently delete " + bar.selectedCount
                  + " track(s) from your library. This action cannot be undone."
        }

        footer: DialogButtonBox {
            Button {
                objectName: "confirmDeleteButton"
                text: "Delete"
                // Destructive: in red.
                palette.buttonText: bar.destructive
                onClicked: {
                    confirm.close();
                    bar.deleteAll();
                }
            }
            Button {
                objectName: "confirmCancelButton"
                text: "Cancel"
                onClicked: confirm.close()
            }
        }
    }
}

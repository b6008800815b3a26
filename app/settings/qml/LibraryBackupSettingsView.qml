pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings

// The "Library Backup" pane: the dated copies of the library file, a backup
// on demand, the backups folder in the file manager and a confirmed restore.
// The list is read each time the pane comes on screen.
ScrollView {
    id: pane
    objectName: "libraryBackupPane"

    // The application's LibraryStore.
    required property QtObject library
    readonly property LibraryBackupPresenter presenter: presenter

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    onVisibleChanged: if (visible) presenter.refresh()
    Component.onCompleted: if (visible) presenter.refresh()

    LibraryBackupPresenter {
        id: presenter
        library: pane.library
    }

    ColumnLayout {
        x: 24
        width: pane.availableWidth - 48
        spacing: 24

        Item { Layout.preferredHeight: 0 }
        ColumnLayout {
            spacing: 4
            Text {
                text: "Library Backup"
                font.pixelSize: Theme.bodyPixelSize + 6
                font.weight: Font.DemiBold
                color: StudioTokens.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "Back up and restore your track library metadata"
                font.pixelSize: Theme.bodyPixelSize
                color: StudioTokens.dim
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: infoRow.implicitHeight + 24
            radius: 8
            color: Qt.rgba(Theme.systemBlue.r, Theme.systemBlue.g, Theme.systemBlue.b, 0.10)
            RowLayout {
                id: infoRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 8
                StudioIcon { symbol: "info.circle"; color: Theme.systemBlue; size: 16; implicitWidth: 16; implicitHeight: 16 }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "Backups save your library.json metadata (track names, ratings, tags). Audio files are not included. Up to 10 rolling backups are kept automatically on every save."
                    font.pixelSize: Theme.captionPixelSize
                    color: StudioTokens.dim
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            Text { text: "Actions"; font.pixelSize: Theme.bodyPixelSize + 2; font.weight: Font.DemiBold; color: StudioTokens.text }
            RowLayout {
                spacing: 12
                SymbolButton {
                    objectName: "backupNow"
                    text: "Backup Now"
                    symbol: "arrow.down.doc"
                    highlighted: true
                    onClicked: presenter.performManualBackup()
                }
                SymbolButton {
                    objectName: "showBackupsFolder"
                    text: "Show in Files"
                    symbol: "folder"
                    onClicked: presenter.openBackupFolder()
                }
            }
            Rectangle {
                objectName: "backupMessageRow"
                visible: presenter.lastBackupMessage.length > 0
                Layout.fillWidth: true
                implicitHeight: messageRow.implicitHeight + 16
                radius: 6
                color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.10)
                RowLayout {
                    id: messageRow
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 8
                    StudioIcon {
                        objectName: "backupMessageIcon"
                        symbol: presenter.messageIsError ? "xmark.circle.fill" : "checkmark.circle.fill"
                        color: presenter.messageIsError ? Theme.systemRed : Theme.systemGreen
                        size: 14; implicitWidth: 14; implicitHeight: 14
                    }
                    Text {
                        objectName: "backupMessage"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: presenter.lastBackupMessage
                        font.pixelSize: Theme.captionPixelSize
                        color: StudioTokens.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            Rectangle {
                objectName: "restoreErrorRow"
                visible: presenter.restoreError.length > 0
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 16
                radius: 6
                color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.10)
                RowLayout {
                    id: errorRow
                    x: 8
                    y: 8
                    width: parent.width - 16
                    spacing: 8
                    StudioIcon { symbol: "exclamationmark.triangle.fill"; color: Theme.systemRed; size: 14; implicitWidth: 14; implicitHeight: 14 }
                    Text {
                        objectName: "restoreError"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: presenter.restoreError
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.systemRed
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text { text: "Recent Backups"; font.pixelSize: Theme.bodyPixelSize + 2; font.weight: Font.DemiBold; color: StudioTokens.text }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "backupCount"
                    text: presenter.countText
                    font.pixelSize: Theme.captionPixelSize
                    color: StudioTokens.dim
                }
            }
            ColumnLayout {
                objectName: "backupsEmpty"
                visible: presenter.backups.length === 0
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                spacing: 8
                StudioIcon { Layout.alignment: Qt.AlignHCenter; symbol: "doc.on.doc"; color: StudioTokens.dim; size: 28; implicitWidth: 28; implicitHeight: 28 }
                Text { Layout.alignment: Qt.AlignHCenter; text: "No backups yet"; color: StudioTokens.dim; font.pixelSize: Theme.bodyPixelSize }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Backups are created automatically when the library is saved, or manually with the button above."
                    color: StudioTokens.dim
                    font.pixelSize: Theme.captionPixelSize
                }
            }
            Repeater {
                objectName: "backupRows"
                model: presenter.backups
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "backupRow" + index
                    Layout.fillWidth: true
                    implicitHeight: rowContent.implicitHeight + 20
                    radius: 8
                    color: StudioTokens.panel
                    RowLayout {
                        id: rowContent
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8
                        Item {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 16
                            StudioIcon {
                                anchors.centerIn: parent
                                symbol: row.index === 0 ? "clock.badge.checkmark" : "clock"
                                color: row.index === 0 ? Theme.systemGreen : StudioTokens.dim
                                size: 16; implicitWidth: 16; implicitHeight: 16
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                text: row.modelData.dateText
                                font.pixelSize: Theme.bodyPixelSize
                                font.weight: row.index === 0 ? Font.Medium : Font.Normal
                                color: StudioTokens.text
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Text { text: row.modelData.trackCountText; font.pixelSize: Theme.captionPixelSize; color: StudioTokens.dim }
                                Text { Layout.fillWidth: true; elide: Text.ElideRight; text: row.modelData.fileName; font.pixelSize: Theme.captionPixelSize - 1; color: StudioTokens.dim; opacity: 0.7 }
                            }
                        }
                        Rectangle {
                            objectName: "latestBadge"
                            visible: row.index === 0
                            implicitWidth: latest.implicitWidth + 12
                            implicitHeight: latest.implicitHeight + 4
                            radius: 4
                            color: Qt.rgba(Theme.systemGreen.r, Theme.systemGreen.g, Theme.systemGreen.b, 0.20)
                            Text {
                                id: latest
                                anchors.centerIn: parent
                                text: "Latest"
                                font.pixelSize: Theme.captionPixelSize - 2
                                font.weight: Font.DemiBold
                                color: Theme.systemGreen
                            }
                        }
                        Button {
                            objectName: "restore"
                            text: "Restore"
                            Accessible.name: "Restore " + row.modelData.fileName
                            onClicked: presenter.requestRestore(row.modelData.url)
                        }
                    }
                }
            }
        }
        Item { Layout.preferredHeight: 0 }
    }

    Dialog {
        id: restoreDialog
        objectName: "restoreConfirmation"
        title: "Restore Backup"
        modal: true
        width: 460
        anchors.centerIn: Overlay.overlay
        closePolicy: Popup.CloseOnEscape
        contentItem: Text {
            text: presenter.restoreConfirmationMessage
            wrapMode: Text.WordWrap
            color: StudioTokens.text
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { objectName: "restoreCancel"; text: "Cancel"; Accessible.name: text; onClicked: restoreDialog.reject() }
            Button {
                objectName: "restoreConfirm"
                text: "Restore"
                Accessible.name: text
                palette.buttonText: Theme.systemRed
                Layout.rightMargin: 12
                Layout.bottomMargin: 12
                onClicked: restoreDialog.accept()
            }
        }
        onAccepted: presenter.confirmRestore()
        onRejected: presenter.cancelRestore()
        // Escape is Cancel, whichever way the popup closes.
        onClosed: if (presenter.showRestoreConfirmation) presenter.cancelRestore()
    }
    Connections {
        target: presenter
        function onChanged() {
            if (presenter.showRestoreConfirmation && !restoreDialog.visible) restoreDialog.open()
            else if (!presenter.showRestoreConfirmation && restoreDialog.visible) restoreDialog.close()
        }
    }
}

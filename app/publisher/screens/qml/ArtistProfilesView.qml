pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The Publisher tab's artist profiles section: the signed-in user's profiles
// against the site's limit, the active one marked, and the sheets that create
// and edit one and the question before a delete. Every change is the store's.
Item {
    id: view
    objectName: "artistProfilesView"
    // The application's publisher store and back-end bridge.
    required property QtObject publisherStore
    required property QtObject backend
    readonly property ArtistProfilesPresenter presenter: p
    // Shown: visible in a window on screen.
    readonly property bool shown: view.visible && view.Window.window !== null
                                  && view.Window.window.visible

    ArtistProfilesPresenter {
        id: p
        store: view.publisherStore
        backend: view.backend
    }
    onShownChanged: if (view.shown) p.appeared()
    Component.onCompleted: if (view.shown) p.appeared()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12
            Label {
                text: "Artist Profiles"
                font.pixelSize: Theme.title2PixelSize
                font.bold: true
                Accessible.role: Accessible.Heading
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "profileCount"
                text: p.countText
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
            }
            Button {
                id: refreshButton
                objectName: "refreshProfiles"
                text: "Refresh"
                contentItem: RowLayout {
                    spacing: 6
                    StudioIcon {
                        symbol: "arrow.clockwise"
                        color: refreshButton.palette.buttonText
                        size: 14
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                    Text {
                        text: refreshButton.text
                        font: refreshButton.font
                        color: refreshButton.palette.buttonText
                    }
                }
                ToolTip.visible: hovered
                ToolTip.text: "Refresh artist profiles"
                onClicked: p.refresh()
            }
            Button {
                id: newProfileButton
                objectName: "newProfile"
                text: "New Profile"
                contentItem: RowLayout {
                    spacing: 6
                    StudioIcon {
                        symbol: "plus"
                        color: newProfileButton.palette.buttonText
                        size: 14
                        implicitWidth: 14
                        implicitHeight: 14
                    }
                    Text {
                        text: newProfileButton.text
                        font: newProfileButton.font
                        color: newProfileButton.palette.buttonText
                    }
                }
                highlighted: true
                palette.button: PublisherStyle.brandPurple
                enabled: p.canCreateProfile
                ToolTip.visible: hovered
                ToolTip.text: "Create a new artist profile"
                onClicked: p.showNewProfileSheet = true
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.secondaryText
            opacity: 0.3
        }

        // No profiles: loading until a list arrives, then the invitation.
        ColumnLayout {
            objectName: "profilesEmptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: p.contentState !== ArtistProfilesPresenter.List
            spacing: 16
            Item { Layout.fillHeight: true }
            StudioIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "person.crop.circle.badge.plus"
                color: Theme.secondaryText
                size: 48
                implicitWidth: 48
                implicitHeight: 48
            }
            Label {
                objectName: "profilesLoading"
                Layout.alignment: Qt.AlignHCenter
                visible: p.contentState === ArtistProfilesPresenter.Loading
                text: "Loading profiles..."
                font.pixelSize: Theme.title2PixelSize - 2
                color: Theme.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                visible: p.contentState === ArtistProfilesPresenter.Empty
                text: "No artist profiles"
                font.pixelSize: Theme.title2PixelSize - 2
                color: Theme.secondaryText
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 300
                visible: p.contentState === ArtistProfilesPresenter.Empty
                text: "Create a profile to publish tracks under a specific artist name"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                opacity: 0.7
            }
            Button {
                objectName: "createFirstProfile"
                Layout.alignment: Qt.AlignHCenter
                visible: p.contentState === ArtistProfilesPresenter.Empty
                text: "Create Profile"
                highlighted: true
                palette.button: PublisherStyle.brandPurple
                ToolTip.visible: hovered
                ToolTip.text: "Create your first artist profile"
                onClicked: p.showNewProfileSheet = true
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            id: list
            objectName: "profileList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: p.contentState === ArtistProfilesPresenter.List
            clip: true
            model: p.rows
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string profileId
                required property string artistName
                required property string avatarLetter
                required property bool active
                required property string website
                required property var chips
                objectName: "profileRow_" + row.profileId
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 16
                // The rows take no selection: only their buttons act.
                hoverEnabled: false
                down: false
                Accessible.role: Accessible.ListItem
                Accessible.name: row.artistName + (row.active ? ", active" : "")
                background: Rectangle {
                    color: row.index % 2 === 0 ? "transparent" : Qt.rgba(1, 1, 1, 0.03)
                }
                contentItem: RowLayout {
                    spacing: 16
                    Rectangle {
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        implicitWidth: 44
                        implicitHeight: 44
                        radius: 22
                        color: Qt.rgba(PublisherStyle.brandPurple.r, PublisherStyle.brandPurple.g, PublisherStyle.brandPurple.b, 0.15)
                        Label {
                            anchors.centerIn: parent
                            text: row.avatarLetter
                            font.pixelSize: Theme.title2PixelSize - 2
                            font.weight: Font.DemiBold
                            color: PublisherStyle.brandPurple
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Label {
                                text: row.artistName
                                font.pixelSize: Theme.bodyPixelSize
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Layout.maximumWidth: implicitWidth
                            }
                            Label {
                                objectName: "activeBadge"
                                visible: row.active
                                text: "Active"
                                leftPadding: 6
                                rightPadding: 6
                                topPadding: 1
                                bottomPadding: 1
                                font.pixelSize: Theme.caption2PixelSize
                                color: PublisherStyle.brandPurple
                                background: Rectangle {
                                    radius: height / 2
                                    color: Qt.rgba(PublisherStyle.brandPurple.r, PublisherStyle.brandPurple.g,
                                                   PublisherStyle.brandPurple.b, 0.15)
                                }
                            }
                            Item { Layout.fillWidth: true }
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: row.website.length > 0
                            text: row.website
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                            elide: Text.ElideRight
                        }
                        Row {
                            objectName: "chipRow"
                            visible: row.chips.length > 0
                            spacing: 8
                            Repeater {
                                model: row.chips
                                delegate: Label {
                                    required property string modelData
                                    text: modelData
                                    leftPadding: 4
                                    rightPadding: 4
                                    topPadding: 1
                                    bottomPadding: 1
                                    font.pixelSize: Theme.caption2PixelSize
                                    background: Rectangle {
                                        radius: height / 2
                                        color: Theme.secondaryText
                                        opacity: 0.1
                                    }
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "selectProfile"
                        visible: !row.active
                        text: "Select"
                        font.pixelSize: Theme.captionPixelSize
                        Accessible.name: "Select " + row.artistName
                        ToolTip.visible: hovered
                        ToolTip.text: "Set as active artist profile"
                        onClicked: p.selectProfile(row.index)
                    }
                    ToolButton {
                        objectName: "editProfile"
                        Accessible.name: "Edit " + row.artistName
                        ToolTip.visible: hovered
                        ToolTip.text: "Edit profile"
                        onClicked: p.editProfile(row.index)
                        contentItem: StudioIcon {
                            symbol: "pencil"
                            color: Theme.secondaryText
                            size: 16
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                    }
                    ToolButton {
                        objectName: "deleteProfile"
                        Accessible.name: "Delete " + row.artistName
                        ToolTip.visible: hovered
                        ToolTip.text: "Delete profile"
                        onClicked: p.requestDelete(row.index)
                        contentItem: StudioIcon {
                            symbol: "trash"
                            color: Theme.systemRed
                            size: 16
                            implicitWidth: 16
                            implicitHeight: 16
                        }
                    }
                }
            }
        }
    }

    NewProfileSheet {
        id: newSheet
        onCreate: (name) => p.createProfile(name)
        onClosed: p.showNewProfileSheet = false
    }
    Connections {
        target: p
        function onShowNewProfileSheetChanged() {
            if (p.showNewProfileSheet && !newSheet.visible) newSheet.open()
            else if (!p.showNewProfileSheet && newSheet.visible) newSheet.close()
        }
        function onEditingProfileChanged() {
            if (p.editingProfile && !editSheet.visible) editSheet.open()
            else if (!p.editingProfile && editSheet.visible) editSheet.close()
        }
        function onProfileToDeleteChanged() {
            if (p.hasProfileToDelete && !confirmation.visible) confirmation.open()
            else if (!p.hasProfileToDelete && confirmation.visible) confirmation.close()
        }
    }

    ProfileEditSheet {
        id: editSheet
        draft: p.editingProfile
        onSave: p.saveEditedProfile()
        onCancel: p.closeEditSheet()
    }

    Dialog {
        id: confirmation
        objectName: "deleteProfileConfirmation"
        parent: Overlay.overlay
        modal: true
        title: "Delete Profile"
        width: 420
        closePolicy: Popup.CloseOnEscape
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        onClosed: p.cancelDelete()
        Label {
            objectName: "deleteMessage"
            visible: p.deleteMessage.length > 0
            text: p.deleteMessage
            wrapMode: Text.WordWrap
            width: confirmation.availableWidth
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancel"
                text: "Cancel"
                onClicked: confirmation.close()
            }
            Button {
                objectName: "deleteConfirm"
                text: "Delete"
                // Destructive: in red.
                palette.buttonText: Theme.systemRed
                onClicked: p.confirmDelete()
            }
        }
    }
}

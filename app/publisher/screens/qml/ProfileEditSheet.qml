pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Publisher.Screens

// Edits the private copy of one artist profile: Save hands it back as it
// stands (`save`), any other closing drops it (`cancel`). Nothing here
// reaches the store.
Popup {
    id: sheet
    objectName: "profileEditSheet"
    // The copy being edited; none while closed.
    property ArtistProfileDraft draft: null
    signal save()
    signal cancel()

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 550
    height: 500
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: sheet.cancel()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The toolbar: Cancel where a toolbar cancels, the title, Save where it confirms.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            Button {
                objectName: "editCancel"
                text: "Cancel"
                ToolTip.visible: hovered
                ToolTip.text: "Discard changes and close"
                onClicked: sheet.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Edit Artist Profile"
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            Button {
                objectName: "editSave"
                text: "Save"
                highlighted: true
                enabled: sheet.draft !== null && sheet.draft.canSave
                ToolTip.visible: hovered
                ToolTip.text: "Save profile changes"
                onClicked: sheet.save()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.secondaryText
            opacity: 0.3
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
            clip: true

            ColumnLayout {
                width: scroll.availableWidth
                spacing: 24
                visible: sheet.draft !== null

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 24
                    Layout.bottomMargin: 0
                    spacing: 16
                    SectionHeader { title: "Artist Identity" }
                    LabeledField {
                        label: "Artist Name"
                        Layout.fillWidth: true
                        TextField {
                            objectName: "editArtistName"
                            width: parent.width
                            placeholderText: "Artist name"
                            text: sheet.draft ? sheet.draft.artistName : ""
                            onTextEdited: sheet.draft.artistName = text
                            Accessible.name: "Artist Name"
                        }
                    }
                    LabeledField {
                        label: "Website"
                        Layout.fillWidth: true
                        TextField {
                            objectName: "editWebsite"
                            width: parent.width
                            placeholderText: "https://example.com"
                            text: sheet.draft ? sheet.draft.website : ""
                            onTextEdited: sheet.draft.website = text
                            Accessible.name: "Website"
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    implicitHeight: 1
                    color: Theme.secondaryText
                    opacity: 0.3
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 12
                    SectionHeader { title: "Social Links" }
                    Label {
                        objectName: "noLinksLine"
                        visible: sheet.draft !== null && sheet.draft.showsNoLinks
                        text: "No social links added yet"
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.secondaryText
                        opacity: 0.7
                    }
                    Repeater {
                        model: sheet.draft ? sheet.draft.socialLinks : null
                        delegate: RowLayout {
                            id: linkRow
                            required property string key
                            required property string label
                            required property string url
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                Layout.preferredWidth: 80
                                horizontalAlignment: Text.AlignRight
                                elide: Text.ElideLeft
                                text: linkRow.label
                                font.pixelSize: Theme.captionPixelSize
                                font.weight: Font.Medium
                                color: Theme.secondaryText
                            }
                            TextField {
                                objectName: "linkURL_" + linkRow.key
                                Layout.fillWidth: true
                                placeholderText: "URL"
                                text: linkRow.url
                                font.pixelSize: Theme.captionPixelSize
                                onTextEdited: sheet.draft.setLinkURL(linkRow.key, text)
                                Accessible.name: linkRow.label + " URL"
                            }
                            ToolButton {
                                objectName: "removeLink_" + linkRow.key
                                flat: true
                                Accessible.name: "Remove " + linkRow.label
                                ToolTip.visible: hovered
                                ToolTip.text: "Remove this social link"
                                onClicked: sheet.draft.removeLink(linkRow.key)
                                contentItem: StudioIcon {
                                    symbol: "minus.circle.fill"
                                    color: Theme.systemRed
                                    size: 16
                                    implicitWidth: 16
                                    implicitHeight: 16
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TextField {
                            objectName: "newLinkKey"
                            Layout.preferredWidth: 100
                            placeholderText: "Platform"
                            font.pixelSize: Theme.captionPixelSize
                            text: sheet.draft ? sheet.draft.newLinkKey : ""
                            onTextEdited: sheet.draft.newLinkKey = text
                            Accessible.name: "Platform"
                        }
                        TextField {
                            objectName: "newLinkValue"
                            Layout.fillWidth: true
                            placeholderText: "URL"
                            font.pixelSize: Theme.captionPixelSize
                            text: sheet.draft ? sheet.draft.newLinkValue : ""
                            onTextEdited: sheet.draft.newLinkValue = text
                            Accessible.name: "New link URL"
                        }
                        ToolButton {
                            objectName: "addLink"
                            flat: true
                            enabled: sheet.draft !== null && sheet.draft.canAddLink
                            Accessible.name: "Add social link"
                            ToolTip.visible: hovered
                            ToolTip.text: "Add social link"
                            onClicked: sheet.draft.addLink()
                            contentItem: StudioIcon {
                                symbol: "plus.circle.fill"
                                color: Theme.systemGreen
                                size: 16
                                implicitWidth: 16
                                implicitHeight: 16
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    implicitHeight: 1
                    color: Theme.secondaryText
                    opacity: 0.3
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 24
                    Layout.topMargin: 0
                    spacing: 8
                    SectionHeader { title: "Profile Info" }
                    InfoRow {
                        label: "Profile ID"
                        value: sheet.draft ? sheet.draft.profileId : ""
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Publisher.Catalogue
import Velkor.Publisher.Screens

// Edits a private copy of one published track: the artwork with the Lumbrel
// request, the metadata form, the publishing facts and the page link. Save
// hands the copy to the catalogue section, which sends it; Cancel or Escape
// drops it. Made afresh for each track the section edits.
Dialog {
    id: sheet
    objectName: "catalogueEditSheet"
    // The catalogue section's presenter and the back-end bridge.
    required property QtObject catalogue
    required property QtObject backend
    readonly property CatalogueEditSheetPresenter presenter: p

    parent: Overlay.overlay
    width: 600
    // Never taller than the window it is shown in.
    height: parent ? Math.min(850, parent.height) : 850
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: p.appeared()

    CatalogueEditSheetPresenter {
        id: p
        catalogue: sheet.catalogue
        backend: sheet.backend
    }

    header: RowLayout {
        spacing: 8
        Button {
            objectName: "catalogueEditCancel"
            Layout.margins: 12
            text: "Cancel"
            Accessible.name: "Cancel"
            onClicked: sheet.close()
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Edit Published Track"
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
        Button {
            objectName: "catalogueEditSave"
            Layout.margins: 12
            text: "Save"
            highlighted: true
            Accessible.name: "Save"
            onClicked: {
                p.save()
                sheet.close()
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        objectName: "catalogueEditScroll"
        contentWidth: availableWidth
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 24

            // The artwork and the Lumbrel request.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                spacing: 12
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 200
                    implicitHeight: 204
                    Rectangle {
                        x: 0
                        y: 4
                        width: 200
                        height: 200
                        radius: 16
                        color: Qt.rgba(0, 0, 0, 0.3)
                    }
                    CatalogueArtworkView {
                        objectName: "catalogueEditArtwork"
                        width: 200
                        height: 200
                        trackId: p.trackId
                        artworkUrl: p.artworkUrl
                        thumbUrl: ""
                        size: 200
                    }
                }
                Button {
                    id: generate
                    objectName: "catalogueEditGenerate"
                    Layout.alignment: Qt.AlignHCenter
                    enabled: p.canGenerateArtwork
                    palette.button: Qt.rgba(0.69, 0.32, 0.87, 0.25)
                    Accessible.name: "Generate with Lumbrel"
                    Accessible.description: p.artworkTooltip
                    ToolTip.visible: hovered
                    ToolTip.text: p.artworkTooltip
                    onClicked: p.generateArtwork()
                    contentItem: RowLayout {
                        spacing: 6
                        BusyIndicator {
                            objectName: "catalogueEditGenerating"
                            visible: p.isGeneratingArtwork
                            running: p.isGeneratingArtwork
                            Layout.preferredWidth: 16
                            Layout.preferredHeight: 16
                        }
                        StudioIcon {
                            visible: !p.isGeneratingArtwork
                            symbol: "paintbrush"
                            size: 12
                            implicitWidth: 12
                            implicitHeight: 12
                            color: Theme.systemPurple
                            opacity: generate.enabled ? 1 : 0.4
                        }
                        Label {
                            visible: !p.isGeneratingArtwork
                            text: "Generate with Lumbrel"
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.systemPurple
                            opacity: generate.enabled ? 1 : 0.4
                        }
                    }
                }
            }
            Divider {}

            TrackMetadataFormSections {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                draft: p.draft
            }
            Divider {}

            // What the site holds of the track, read only.
            ColumnLayout {
                objectName: "catalogueEditInfo"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 16
                SectionHeader { title: "Publishing Info" }
                ColumnLayout {
                    spacing: 8
                    Repeater {
                        model: p.infoLabels.length
                        InfoRow {
                            required property int index
                            label: p.infoLabels[index]
                            value: p.infoValues[index]
                        }
                    }
                }
            }
            Divider {}

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 24
                spacing: 12
                LinkButton {
                    objectName: "catalogueEditOpenPage"
                    text: p.openPageText
                    symbol: "safari"
                    onClicked: p.openPage()
                }
                LinkButton {
                    objectName: "catalogueEditCopyLink"
                    text: "Copy Link"
                    symbol: "link"
                    onClicked: p.copyLink()
                }
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.secondaryText
        opacity: 0.3
    }

    component LinkButton: Button {
        id: link
        required property string symbol
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Accessible.name: link.text
        contentItem: RowLayout {
            spacing: 6
            Item { Layout.fillWidth: true }
            StudioIcon {
                symbol: link.symbol
                size: 13
                implicitWidth: 13
                implicitHeight: 13
                color: link.palette.buttonText
            }
            Label {
                text: link.text
                color: link.palette.buttonText
            }
            Item { Layout.fillWidth: true }
        }
    }
}

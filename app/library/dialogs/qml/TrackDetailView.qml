pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Theme
import Velkor.Library.Dialogs

// "Track Details": one library track's sheet, 600 × 800, over its presenter
// (the working copy and every flow). Cancel and Save stand at the top right;
// the content scrolls with its bar always shown: the artwork header, the
// sections in their order with dividers, and the action area. It closes
// itself where its presenter says so; the browser answers the signals.
Popup {
    id: sheet
    objectName: "trackDetailView"
    required property TrackDetailPresenter presenter

    signal save(var track)
    signal exportRequested()
    signal deleteRequested()
    signal sendToStudio()

    modal: true
    width: 600
    // 800 high where the window has room; on a shorter one it stays clear of
    // the menu bar and the window's edges, its blocks scrolling.
    height: Math.min(800, (Overlay.overlay ? Overlay.overlay.height : 800) - 80)
    anchors.centerIn: Overlay.overlay
    padding: 0
    closePolicy: Popup.NoAutoClose
    // The sheet takes the keys when it opens: Escape is Cancel.
    focus: true

    Connections {
        target: sheet.presenter
        function onSaved(track: var) { sheet.save(track) }
        function onExportRequested() { sheet.exportRequested() }
        function onDeleteRequested() { sheet.deleteRequested() }
        function onSendToStudioRequested() { sheet.sendToStudio() }
        function onCloseRequested() { sheet.close() }
    }

    // A plain child (the popup's content), not its deferred content item:
    // the blocks inside are named.
    FocusScope {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: (event) => {
            sheet.presenter.cancel()
            event.accepted = true
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The title with Cancel and Save at the top right.
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 8
                Label {
                    text: qsTr("Track Details")
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "cancelButton"
                    text: qsTr("Cancel")
                    Accessible.name: text
                    onClicked: sheet.presenter.cancel()
                }
                Button {
                    objectName: "saveButton"
                    text: qsTr("Save")
                    highlighted: true
                    Accessible.name: text
                    onClicked: sheet.presenter.save()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            }

            ScrollView {
                id: scroll
                objectName: "detailScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                contentWidth: availableWidth

                ColumnLayout {
                    id: blocks
                    width: scroll.availableWidth - 48
                    x: 24
                    spacing: 24

                    Item { implicitHeight: 0 }
                    Repeater {
                        model: sheet.presenter.blocks
                        // One block: a divider, the artwork header, a section or the actions.
                        delegate: ColumnLayout {
                            id: block
                            required property string modelData
                            readonly property bool isSection: block.modelData !== "divider"
                                && block.modelData !== "artwork" && block.modelData !== "actions"
                            objectName: block.modelData === "divider" ? "sectionDivider" : "detailBlock"
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: block.modelData === "divider"
                                Layout.fillWidth: true
                                implicitHeight: 1
                                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                            }
                            // The section's title; the credits' header is their group's button.
                            SectionHeader {
                                visible: block.isSection && block.modelData !== "Credits"
                                title: block.modelData
                            }
                            // "Track Information": title, artist, album, genre, rating.
                            ColumnLayout {
                                visible: block.modelData === "Track Information"
                                Layout.topMargin: 12
                                Layout.fillWidth: true
                                spacing: 12
                                z: 2
                                LabeledField {
                                    label: qsTr("Title")
                                    Layout.fillWidth: true
                                    TextField {
                                        objectName: "titleField"
                                        width: parent.width
                                        placeholderText: qsTr("Track title")
                                        text: sheet.presenter.title
                                        Accessible.name: qsTr("Title")
                                        onTextEdited: sheet.presenter.setTitleText(text)
                                    }
                                }
                                // Artist and album offer the library's names; their lists
                                // stand on the overlay, over the fields after them.
                                LabeledField {
                                    label: qsTr("Artist")
                                    Layout.fillWidth: true
                                    AutocompleteTextField {
                                        objectName: "artistField"
                                        width: parent.width
                                        placeholder: qsTr("Artist name")
                                        text: sheet.presenter.artistBinding
                                        suggestions: sheet.presenter.artistSuggestions
                                        dropdownOnOverlay: true
                                    }
                                }
                                LabeledField {
                                    label: qsTr("Album")
                                    Layout.fillWidth: true
                                    AutocompleteTextField {
                                        objectName: "albumField"
                                        width: parent.width
                                        placeholder: qsTr("Album name")
                                        text: sheet.presenter.albumBinding
                                        suggestions: sheet.presenter.albumSuggestions
                                        dropdownOnOverlay: true
                                    }
                                }
                                LabeledField {
                                    label: qsTr("Genre")
                                    Layout.fillWidth: true
                                    TextField {
                                        objectName: "genreField"
                                        width: parent.width
                                        placeholderText: qsTr("Genre")
                                        text: sheet.presenter.genreText
                                        Accessible.name: qsTr("Genre")
                                        onTextEdited: sheet.presenter.setGenreText(text)
                                    }
                                }
                                LabeledField {
                                    label: qsTr("Rating")
                                    StarRatingView {
                                        objectName: "detailRating"
                                        rating: sheet.presenter.rating
                                        isInteractive: true
                                        Accessible.description: qsTr("Tap to change rating")
                                        onRatingChange: (n) => sheet.presenter.setRating(n)
                                    }
                                }
                            }
                            // "Music Details": tempo and key.
                            RowLayout {
                                visible: block.modelData === "Music Details"
                                Layout.topMargin: 12
                                spacing: 20
                                LabeledField {
                                    label: qsTr("BPM")
                                    // The field's width: the row's space stands after the key.
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: 80
                                    TextField {
                                        id: bpmField
                                        objectName: "bpmField"
                                        width: 80
                                        placeholderText: qsTr("BPM")
                                        text: sheet.presenter.bpmShown
                                        Accessible.name: qsTr("BPM")
                                        // A text that does not read as a number shows the stored value again.
                                        onEditingFinished: if (!sheet.presenter.commitBpm(bpmField.text))
                                            bpmField.text = sheet.presenter.bpmShown
                                    }
                                }
                                LabeledField {
                                    label: qsTr("Key")
                                    // The field's width: the row's space stands after the key.
                                    Layout.fillWidth: false
                                    Layout.preferredWidth: 120
                                    TextField {
                                        objectName: "keyField"
                                        width: 120
                                        placeholderText: qsTr("Key")
                                        text: sheet.presenter.keyText
                                        Accessible.name: qsTr("Key")
                                        onTextEdited: sheet.presenter.setKeyText(text)
                                    }
                                }
                                Item { Layout.fillWidth: true }
                            }
                            // "Credits": one instance, for its block only.
                            Repeater {
                                model: block.modelData === "Credits" ? 1 : 0
                                delegate: CreditsSection {
                                    presenter: sheet.presenter
                                    Layout.fillWidth: true
                                }
                            }
                            // "Description" and "Lyrics": multi-line editors on an outlined well.
                            ScrollView {
                                visible: block.modelData === "Description" || block.modelData === "Lyrics"
                                Layout.topMargin: 12
                                Layout.fillWidth: true
                                Layout.preferredHeight: block.modelData === "Lyrics" ? 200 : 100
                                // The editor wraps at the well's width (no sideways scroll).
                                contentWidth: availableWidth
                                background: Rectangle {
                                    radius: 8
                                    color: sheet.palette.base
                                    border.width: 1
                                    border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                                }
                                TextArea {
                                    objectName: block.modelData === "Lyrics" ? "lyricsEditor" : "descriptionEditor"
                                    padding: 8
                                    wrapMode: TextEdit.Wrap
                                    background: null
                                    text: block.modelData === "Lyrics" ? sheet.presenter.lyricsText
                                                                      : sheet.presenter.captionText
                                    Accessible.name: block.modelData === "Lyrics" ? qsTr("Lyrics")
                                                                                  : qsTr("Track description")
                                    onTextChanged: {
                                        if (!activeFocus) return
                                        if (block.modelData === "Lyrics")
                                            sheet.presenter.setLyricsText(text)
                                        else if (block.modelData === "Description")
                                            sheet.presenter.setCaptionText(text)
                                    }
                                }
                            }
                            // The read-only sections' facts.
                            ColumnLayout {
                                objectName: block.modelData === "Generation Settings" ? "generationRows" : "infoRows"
                                visible: block.modelData === "Generation Settings"
                                         || block.modelData === "File Information"
                                Layout.topMargin: 8
                                spacing: 8
                                Repeater {
                                    model: block.modelData === "Generation Settings"
                                           ? sheet.presenter.generationRows
                                           : block.modelData === "File Information"
                                             ? sheet.presenter.fileRows : []
                                    delegate: InfoRow {
                                        required property var modelData
                                        objectName: "infoRow"
                                        label: modelData.label
                                        value: modelData.value
                                        Layout.fillWidth: true
                                    }
                                }
                                // A stored ISRC: its display form, selectable, and the copy button.
                                RowLayout {
                                    objectName: "isrcRow"
                                    visible: block.modelData === "File Information"
                                             && sheet.presenter.hasIsrc
                                    Layout.topMargin: 2
                                    Layout.bottomMargin: 2
                                    Layout.fillWidth: true
                                    spacing: 4
                                    Label {
                                        text: qsTr("ISRC:")
                                        font.weight: Font.Medium
                                        font.pixelSize: Theme.captionPixelSize + 1
                                        color: Theme.secondaryText
                                    }
                                    TextEdit {
                                        objectName: "isrcText"
                                        text: sheet.presenter.isrcText
                                        readOnly: true
                                        selectByMouse: true
                                        font.family: sheet.presenter.isrcFont.family
                                        font.pixelSize: Theme.captionPixelSize + 1
                                        color: Theme.secondaryText
                                        selectionColor: sheet.palette.highlight
                                        selectedTextColor: sheet.palette.highlightedText
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                    ToolButton {
                                        id: copyIsrc
                                        objectName: "copyIsrcButton"
                                        display: AbstractButton.IconOnly
                                        text: qsTr("Copy ISRC to clipboard")
                                        Accessible.name: text
                                        hoverEnabled: true
                                        ToolTip.visible: copyIsrc.hovered
                                        ToolTip.text: text
                                        padding: 2
                                        background: Item {}
                                        contentItem: StudioIcon {
                                            symbol: "doc.on.doc"
                                            size: Theme.caption2PixelSize + 3
                                            color: Theme.secondaryText
                                        }
                                        onClicked: sheet.presenter.copyIsrc()
                                    }
                                    Item { Layout.fillWidth: true }
                                }
                            }
                        ColumnLayout {
                            objectName: "artworkHeader"
                            visible: block.modelData === "artwork"
                            // The block's full width, so that the picture and its
                            // buttons centre in the sheet. A layout grows no wider
                            // than its children allow, and these keep their size:
                            // the bound is lifted here.
                            Layout.fillWidth: true
                            Layout.maximumWidth: Infinity
                            spacing: 12
                            Item {
                                Layout.alignment: Qt.AlignHCenter
                                implicitWidth: 240
                                implicitHeight: 244
                                Rectangle {
                                    y: 4
                                    width: 240
                                    height: 240
                                    radius: 16
                                    color: Qt.rgba(0, 0, 0, 0.3)
                                }
                                TrackArtworkSquare {
                                    objectName: "detailArtwork"
                                    width: 240
                                    height: 240
                                    radius: 16
                                    seed: sheet.presenter.albumArtSeed
                                    imagePath: sheet.presenter.artworkPath
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: sheet.presenter.artworkPath !== ""
                                        ? qsTr("Custom artwork for %1").arg(sheet.presenter.title)
                                        : qsTr("Generated artwork for %1").arg(sheet.presenter.title)
                                }
                            }
                            RowLayout {
                                Layout.alignment: Qt.AlignHCenter
                                spacing: 8
                                Button {
                                    objectName: "chooseArtworkButton"
                                    text: qsTr("Choose Artwork...")
                                    Accessible.name: text
                                    font.pixelSize: Theme.captionPixelSize + 1
                                    onClicked: sheet.presenter.askForArtwork()
                                }
                                Button {
                                    objectName: "removeArtworkButton"
                                    visible: sheet.presenter.hasCustomArtwork
                                    text: qsTr("Remove")
                                    Accessible.name: qsTr("Remove custom artwork")
                                    font.pixelSize: Theme.captionPixelSize + 1
                                    palette.buttonText: Theme.systemRed
                                    onClicked: sheet.presenter.removeArtwork()
                                }
                                Button {
                                    objectName: "regenerateButton"
                                    visible: !sheet.presenter.hasCustomArtwork
                                    text: qsTr("Regenerate")
                                    Accessible.name: qsTr("Regenerate album art")
                                    font.pixelSize: Theme.captionPixelSize + 1
                                    onClicked: sheet.presenter.regenerate()
                                }
                                Button {
                                    id: lumbrel
                                    objectName: "lumbrelButton"
                                    enabled: sheet.presenter.lumbrelAvailable && !sheet.presenter.isGeneratingArtwork
                                    text: sheet.presenter.isGeneratingArtwork ? "" : qsTr("Generate with Lumbrel")
                                    Accessible.name: qsTr("Generate with Lumbrel")
                                    font.pixelSize: Theme.captionPixelSize + 1
                                    palette.buttonText: Theme.systemPurple
                                    ToolTip.visible: lumbrel.hovered
                                    ToolTip.text: sheet.presenter.lumbrelTooltip
                                    hoverEnabled: true
                                    BusyIndicator {
                                        objectName: "lumbrelSpinner"
                                        anchors.centerIn: parent
                                        width: 20
                                        height: 20
                                        visible: sheet.presenter.isGeneratingArtwork
                                        running: visible
                                    }
                                    onClicked: sheet.presenter.generateWithLumbrel()
                                }
                            }
                        }
                        ColumnLayout {
                            objectName: "actionArea"
                                visible: block.modelData === "actions"
                                Layout.fillWidth: true
                            spacing: 12
                            RowLayout {
                                spacing: 12
                                Layout.fillWidth: true
                                Button {
                                    objectName: "sendToStudioButton"
                                    text: qsTr("Send to Studio")
                                    Accessible.name: text
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    onClicked: sheet.presenter.sendToStudio()
                                }
                                Button {
                                    objectName: "exportButton"
                                    text: qsTr("Export")
                                    Accessible.name: text
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    onClicked: sheet.presenter.exportAudio()
                                }
                                Button {
                                    objectName: "showInFilesButton"
                                    text: qsTr("Show in Files")
                                    Accessible.name: text
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    onClicked: sheet.presenter.revealAudioFile()
                                }
                            }
                            Button {
                                objectName: "exportMetadataButton"
                                text: qsTr("Export Metadata as JSON")
                                Accessible.name: text
                                Layout.fillWidth: true
                                onClicked: sheet.presenter.askForMetadataFile()
                            }
                            Button {
                                objectName: "deleteTrackButton"
                                text: qsTr("Delete Track")
                                Accessible.name: text
                                Layout.fillWidth: true
                                palette.buttonText: Theme.systemRed
                                onClicked: sheet.presenter.requestDelete()
                            }
                        }
                        }
                    }
                    Item { implicitHeight: 0 }
                }
            }
        }
    }



    // Choose Artwork's file dialog.
    FileChooserDialog {
        objectName: "artworkChooserDialog"
        chooser: sheet.presenter.artworkChooser
    }

    // Export Metadata's save dialog.
    FileChooserDialog {
        objectName: "metadataChooserDialog"
        chooser: sheet.presenter.metadataChooser
    }

    Dialog {
        id: syncPrompt
        objectName: "syncPrompt"
        modal: true
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        visible: sheet.visible && sheet.presenter.showSyncPrompt
        title: sheet.presenter.syncPromptTitle
        closePolicy: Popup.NoAutoClose
        contentWidth: 380
        Label {
            width: 380
            text: sheet.presenter.syncPromptMessage
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "notNowButton"
                text: qsTr("Not Now")
                Accessible.name: text
                onClicked: sheet.presenter.notNow()
            }
            Button {
                objectName: "updateServerButton"
                text: qsTr("Update Server")
                highlighted: true
                Accessible.name: text
                onClicked: sheet.presenter.updateServer()
            }
        }
    }

    Dialog {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        modal: true
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        visible: sheet.visible && sheet.presenter.showDeleteConfirmation
        title: qsTr("Delete Track?")
        closePolicy: Popup.CloseOnEscape
        onClosed: if (sheet.presenter.showDeleteConfirmation) sheet.presenter.cancelDelete()
        contentWidth: 380
        Label {
            width: 380
            text: sheet.presenter.deleteMessage
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cancelDeleteButton"
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: sheet.presenter.cancelDelete()
            }
            Button {
                objectName: "confirmDeleteButton"
                text: qsTr("Delete")
                Accessible.name: text
                palette.buttonText: Theme.systemRed
                onClicked: sheet.presenter.confirmDelete()
            }
        }
    }

    Dialog {
        id: exportFailure
        objectName: "exportFailure"
        modal: true
        parent: Overlay.overlay
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        visible: sheet.visible && sheet.presenter.showExportError
        title: qsTr("Export Failed")
        onClosed: sheet.presenter.dismissExportError()
        contentWidth: 380
        Label {
            width: 380
            text: sheet.presenter.exportErrorText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("OK")
                Accessible.name: text
                onClicked: sheet.presenter.dismissExportError()
            }
        }
    }
}

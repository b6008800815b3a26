pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Library.Dialogs
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Theme

// What the two move sheets share: the artist and album rows (a picker over
// the library's names, or a line to type a new one), the new location and
// Cancel beside the confirm button. The chosen names are the caller's
// bindings; the sheet moves and closes nothing: Cancel (Escape) and the
// confirm button (Return, Enter) only tell the caller.
Popup {
    id: sheet

    required property LibraryStore library
    required property TextBinding selectedArtist
    required property TextBinding selectedAlbum
    property string title: ""
    property string confirmText: ""
    // The single sheet's "Track:" and current location, or the batch sheet's line.
    property bool showsTrack: false
    property string trackLine: ""
    property string currentLocation: ""
    property string subtitle: ""
    signal save()
    signal cancel()

    readonly property MoveTrackSheetPresenter p: presenter
    readonly property color secondary: sheet.palette.placeholderText

    MoveTrackSheetPresenter {
        id: presenter
        // Closed, the sheet reads the library again only when it next opens.
        active: sheet.visible
        library: sheet.library
        selectedArtist: sheet.selectedArtist
        selectedAlbum: sheet.selectedAlbum
    }

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 500
    height: 500
    modal: true
    focus: true
    horizontalPadding: 40
    topPadding: Math.max(12, Math.floor((sheet.height - form.implicitHeight) / 2))
    bottomPadding: Math.max(12, Math.floor((sheet.height - form.implicitHeight) / 2))
    closePolicy: Popup.NoAutoClose
    // Each presentation starts with the pickers and empty new names.
    onAboutToShow: presenter.reset()
    onOpened: keys.forceActiveFocus()

    component Heading: Label {
        font.bold: true
    }

    component PlusButton: ToolButton {
        id: plus
        required property string help
        display: AbstractButton.IconOnly
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        text: plus.help
        padding: 4
        contentItem: StudioIcon {
            symbol: "plus.circle.fill"
            size: 16
            color: plus.enabled ? plus.palette.highlight : plus.palette.placeholderText
        }
        ToolTip.visible: plus.hovered
        ToolTip.text: plus.help
        ToolTip.delay: 500
        Accessible.name: plus.help
    }

    // A picker whose shown text is always the binding's value, also when no
    // entry carries it (an empty or newly typed name).
    component NamePicker: ComboBox {
        id: box
        required property int chosenIndex
        required property string chosenText
        signal chose(string name)
        Layout.preferredWidth: 250
        currentIndex: box.chosenIndex
        displayText: box.chosenText
        onActivated: index => {
            box.chose(box.textAt(index));
            box.currentIndex = Qt.binding(() => box.chosenIndex);
        }
    }

    // A new name typed in place of the picker; its Create and Cancel have no key.
    component NewNameLine: RowLayout {
        id: line
        required property string placeholder
        required property TextBinding name
        required property bool canCreate
        signal create()
        signal dismiss()
        spacing: 8
        onVisibleChanged: if (line.visible) field.forceActiveFocus()
        TextField {
            id: field
            objectName: "newNameField"
            Layout.preferredWidth: 220
            placeholderText: line.placeholder
            text: line.name.text
            onTextEdited: line.name.text = text
            Accessible.name: line.placeholder
        }
        Button {
            objectName: "newNameCancel"
            text: "Cancel"
            focusPolicy: Qt.NoFocus
            onClicked: line.dismiss()
        }
        Button {
            objectName: "newNameCreate"
            text: "Create"
            highlighted: true
            focusPolicy: Qt.NoFocus
            enabled: line.canCreate
            onClicked: line.create()
        }
    }

    FocusScope {
        id: keys
        anchors.fill: parent
        Keys.onEscapePressed: sheet.cancel()
        Keys.onReturnPressed: sheet.save()
        Keys.onEnterPressed: sheet.save()

        ColumnLayout {
            id: form
            anchors.fill: parent
            spacing: 20

            Label {
                objectName: "sheetTitle"
                Layout.alignment: Qt.AlignHCenter
                text: sheet.title
                font.bold: true
                font.pixelSize: Math.round(sheet.font.pixelSize * 1.5)
            }
            Label {
                objectName: "subtitleLine"
                visible: !sheet.showsTrack
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: sheet.subtitle
                color: sheet.secondary
            }
            ColumnLayout {
                visible: sheet.showsTrack
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "trackLine"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: sheet.trackLine
                    font.bold: true
                }
                Label {
                    objectName: "currentLocation"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: sheet.currentLocation
                    color: sheet.secondary
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: sheet.palette.mid
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    spacing: 8
                    Heading { text: "Artist" }
                    RowLayout {
                        visible: !presenter.showNewArtistField
                        spacing: 8
                        NamePicker {
                            objectName: "artistPicker"
                            model: presenter.availableArtists
                            chosenIndex: presenter.artistIndex
                            chosenText: presenter.artistText
                            Accessible.name: "Artist"
                            onChose: name => presenter.chooseArtist(name)
                        }
                        PlusButton {
                            objectName: "newArtistButton"
                            help: "Create New Artist"
                            onClicked: presenter.openNewArtist()
                        }
                    }
                    NewNameLine {
                        objectName: "newArtistLine"
                        visible: presenter.showNewArtistField
                        placeholder: "New Artist Name"
                        name: presenter.newArtistName
                        canCreate: presenter.canCreateArtist
                        onCreate: presenter.createNewArtist()
                        onDismiss: presenter.cancelNewArtist()
                        // Back to the sheet's keys once the line goes.
                        onVisibleChanged: if (!visible) keys.forceActiveFocus()
                    }
                }
                ColumnLayout {
                    spacing: 8
                    Heading { text: "Album" }
                    RowLayout {
                        visible: !presenter.showNewAlbumField
                        spacing: 8
                        NamePicker {
                            objectName: "albumPicker"
                            enabled: presenter.albumPickerEnabled
                            model: presenter.availableAlbumsForSelectedArtist
                            chosenIndex: presenter.albumIndex
                            chosenText: presenter.albumText
                            Accessible.name: "Album"
                            onChose: name => presenter.chooseAlbum(name)
                        }
                        PlusButton {
                            objectName: "newAlbumButton"
                            enabled: presenter.albumPickerEnabled
                            help: "Create New Album"
                            onClicked: presenter.openNewAlbum()
                        }
                    }
                    NewNameLine {
                        objectName: "newAlbumLine"
                        visible: presenter.showNewAlbumField
                        placeholder: "New Album Name"
                        name: presenter.newAlbumName
                        canCreate: presenter.canCreateAlbum
                        onCreate: presenter.createNewAlbum()
                        onDismiss: presenter.cancelNewAlbum()
                        // Back to the sheet's keys once the line goes.
                        onVisibleChanged: if (!visible) keys.forceActiveFocus()
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: sheet.palette.mid
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 4
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "New Location:"
                    color: sheet.secondary
                    font.pixelSize: Math.round(sheet.font.pixelSize * 0.85)
                }
                Label {
                    objectName: "newLocation"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    elide: Text.ElideRight
                    text: presenter.newLocationText
                    font.weight: Font.DemiBold
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                Button {
                    objectName: "cancelButton"
                    text: "Cancel"
                    focusPolicy: Qt.NoFocus
                    onClicked: sheet.cancel()
                }
                Button {
                    objectName: "moveButton"
                    text: sheet.confirmText
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    onClicked: sheet.save()
                }
            }
        }
    }
}

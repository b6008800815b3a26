pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Publisher.Screens

// One track's publishing metadata in five sections between four dividers:
// track information, additional details, credits, music details, lyrics. It
// keeps nothing: each user action on a field writes that field's value to the
// draft at once, and its marks only advise. The host gives it its width and
// scrolls it.
ColumnLayout {
    id: form
    objectName: "trackMetadataForm"
    required property TrackMetadataDraft draft
    spacing: 16

    // A multi-line editor on its outlined well, at its least height; longer
    // text scrolls inside it.
    component TextWell: ScrollView {
        id: well
        property alias text: editor.text
        property real wellRadius: 6
        property real inset: 4
        property string accessibleName
        signal edited(string text)
        Layout.fillWidth: true
        contentWidth: availableWidth
        background: Rectangle {
            radius: well.wellRadius
            color: well.palette.base
            border.width: 1
            border.color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.3)
        }
        TextArea {
            id: editor
            objectName: well.objectName + "Text"
            padding: well.inset
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodyPixelSize
            background: null
            Accessible.name: well.accessibleName
            // Only what the user types is written back: a new value from the
            // draft leaves the text equal to it.
            onTextChanged: if (activeFocus) well.edited(text)
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.3)
    }

    // 1. Track information.
    ColumnLayout {
        objectName: "trackInformationSection"
        Layout.fillWidth: true
        spacing: 16
        SectionHeader { title: qsTr("Track Information") }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            LabeledField {
                label: qsTr("Title")
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 4
                    TextField {
                        objectName: "titleField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Track title")
                        text: form.draft.title
                        Accessible.name: qsTr("Title")
                        onTextEdited: form.draft.title = text
                    }
                    FieldMark { objectName: "titleMark"; validation: form.draft.titleMark }
                }
            }
            LabeledField {
                label: qsTr("Artist")
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 4
                    TextField {
                        objectName: "artistField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Artist name")
                        text: form.draft.artist
                        Accessible.name: qsTr("Artist")
                        onTextEdited: form.draft.artist = text
                    }
                    FieldMark { objectName: "artistMark"; validation: form.draft.artistMark }
                }
            }
            LabeledField {
                label: qsTr("Album")
                Layout.fillWidth: true
                TextField {
                    objectName: "albumField"
                    width: parent.width
                    placeholderText: qsTr("Album name")
                    text: form.draft.album
                    Accessible.name: qsTr("Album")
                    onTextEdited: form.draft.album = text
                }
            }
            LabeledField {
                label: qsTr("Genre")
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 4
                    TextField {
                        objectName: "genreField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Genre")
                        text: form.draft.genre
                        Accessible.name: qsTr("Genre")
                        onTextEdited: form.draft.genre = text
                    }
                    FieldMark { objectName: "genreMark"; validation: form.draft.genreMark }
                }
            }
        }
    }

    Divider {}

    // 2. Additional details.
    ColumnLayout {
        objectName: "additionalDetailsSection"
        Layout.fillWidth: true
        spacing: 16
        SectionHeader { title: qsTr("Additional Details") }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            LabeledField {
                label: qsTr("Subgenre")
                Layout.fillWidth: true
                TextField {
                    objectName: "subgenreField"
                    width: parent.width
                    placeholderText: qsTr("e.g. synthwave, acid house")
                    text: form.draft.subgenre
                    Accessible.name: qsTr("Subgenre")
                    onTextEdited: form.draft.subgenre = text
                }
            }
            LabeledField {
                label: qsTr("Description")
                Layout.fillWidth: true
                TextWell {
                    objectName: "descriptionEditor"
                    width: parent.width
                    implicitHeight: 60
                    accessibleName: qsTr("Description")
                    text: form.draft.description
                    onEdited: (text) => form.draft.description = text
                }
            }
            LabeledField {
                label: qsTr("Backstory")
                Layout.fillWidth: true
                TextWell {
                    objectName: "backstoryEditor"
                    width: parent.width
                    implicitHeight: 60
                    accessibleName: qsTr("Backstory")
                    text: form.draft.backstory
                    onEdited: (text) => form.draft.backstory = text
                }
            }
            LabeledField {
                label: qsTr("Mood")
                Layout.fillWidth: true
                TextField {
                    objectName: "moodField"
                    width: parent.width
                    placeholderText: qsTr("e.g. energetic, melancholy")
                    text: form.draft.mood
                    Accessible.name: qsTr("Mood")
                    onTextEdited: form.draft.mood = text
                }
            }
            LabeledField {
                label: qsTr("Energy")
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    Slider {
                        id: energySlider
                        objectName: "energySlider"
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        // Out of range, the slider rests at its end and the
                        // value stays until the user moves it.
                        value: form.draft.energy
                        Accessible.name: qsTr("Energy")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Set the energy level of this track (0% calm --- 100% intense)")
                        onMoved: form.draft.energy = value
                    }
                    Label {
                        objectName: "energyText"
                        Layout.preferredWidth: 40
                        text: form.draft.energyText
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.secondaryText
                    }
                }
            }
            LabeledField {
                label: qsTr("Tags")
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 4
                    TextField {
                        objectName: "tagsField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("comma-separated, e.g. synthwave,retro")
                        text: form.draft.tags
                        Accessible.name: qsTr("Tags")
                        onTextEdited: form.draft.tags = text
                    }
                    Label {
                        objectName: "tagCount"
                        visible: text !== ""
                        text: form.draft.tagCountText
                        font.pixelSize: Theme.caption2PixelSize
                        color: Theme.secondaryText
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 20
                LabeledField {
                    label: qsTr("Language")
                    // A layout fills its row unless told: this one keeps its width.
                    Layout.fillWidth: false
                    Layout.preferredWidth: 60
                    TextField {
                        objectName: "languageField"
                        width: 60
                        placeholderText: qsTr("en")
                        text: form.draft.language
                        Accessible.name: qsTr("Language")
                        onTextEdited: form.draft.language = text
                    }
                }
                Switch {
                    objectName: "explicitToggle"
                    text: qsTr("Explicit")
                    checked: form.draft.isExplicit
                    Accessible.name: text
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Mark this track as containing explicit content")
                    onToggled: form.draft.isExplicit = checked
                }
                ComboBox {
                    objectName: "backstoryVisibilityPicker"
                    Layout.preferredWidth: 200
                    model: form.draft.backstoryVisibilityLabels
                    currentIndex: form.draft.backstoryVisibilityIndex
                    Accessible.name: qsTr("Backstory Visibility")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Control who can see the backstory: everyone, only you, or paid listeners")
                    onActivated: (index) => form.draft.pickBackstoryVisibility(index)
                }
                Item { Layout.fillWidth: true }
            }
        }
    }

    Divider {}

    // 3. Credits: one row per credit, by id, then the add button.
    ColumnLayout {
        objectName: "creditsSection"
        Layout.fillWidth: true
        spacing: 16
        SectionHeader { title: qsTr("Credits") }
        Repeater {
            model: form.draft.credits
            delegate: RowLayout {
                id: row
                objectName: "creditRow"
                required property string creditId
                required property string name
                required property string displayName
                required property int roleIndex
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    objectName: "creditNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Name")
                    text: row.name
                    Accessible.name: qsTr("Name")
                    onTextEdited: form.draft.setCreditName(row.creditId, text)
                }
                TextField {
                    objectName: "creditDisplayNameField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Display Name")
                    text: row.displayName
                    Accessible.name: qsTr("Display Name")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Public display name (optional)")
                    onTextEdited: form.draft.setCreditDisplayName(row.creditId, text)
                }
                ComboBox {
                    objectName: "creditRolePicker"
                    Layout.preferredWidth: 150
                    model: form.draft.creditRoleLabels
                    currentIndex: row.roleIndex
                    Accessible.name: qsTr("Role")
                    onActivated: (index) => form.draft.setCreditRole(row.creditId, index)
                }
                ToolButton {
                    objectName: "removeCreditButton"
                    display: AbstractButton.IconOnly
                    text: qsTr("Remove collaborator")
                    Accessible.name: text
                    background: Item {}
                    contentItem: StudioIcon {
                        symbol: "minus.circle.fill"
                        size: Theme.bodyPixelSize + 4
                        color: Theme.systemRed
                    }
                    onClicked: form.draft.removeCredit(row.creditId)
                }
            }
        }
        Button {
            id: add
            objectName: "addCollaboratorButton"
            text: qsTr("Add Collaborator")
            font.pixelSize: Theme.captionPixelSize + 1
            Accessible.name: text
            contentItem: RowLayout {
                spacing: 4
                StudioIcon {
                    symbol: "plus.circle"
                    size: add.font.pixelSize + 2
                    color: add.palette.buttonText
                }
                Label {
                    text: add.text
                    font: add.font
                }
            }
            onClicked: form.draft.addCollaborator()
        }
    }

    Divider {}

    // 4. Music details.
    ColumnLayout {
        objectName: "musicDetailsSection"
        Layout.fillWidth: true
        spacing: 16
        SectionHeader { title: qsTr("Music Details") }
        RowLayout {
            Layout.fillWidth: true
            spacing: 20
            LabeledField {
                label: qsTr("BPM")
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: false
                Layout.preferredWidth: bpmRow.implicitWidth
                RowLayout {
                    id: bpmRow
                    spacing: 4
                    TextField {
                        objectName: "bpmField"
                        Layout.preferredWidth: 80
                        placeholderText: qsTr("BPM")
                        text: form.draft.bpmString
                        Accessible.name: qsTr("BPM")
                        onTextEdited: form.draft.bpmString = text
                    }
                    FieldMark {
                        objectName: "bpmWarning"
                        validation: form.draft.bpmWarning ? TrackMetadataDraft.Recommended
                                                          : TrackMetadataDraft.Valid
                        tip: qsTr("BPM outside typical range (20-300)")
                    }
                }
            }
            LabeledField {
                label: qsTr("Key")
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: false
                Layout.preferredWidth: 120
                TextField {
                    objectName: "keyField"
                    width: 120
                    placeholderText: qsTr("Key")
                    text: form.draft.musicalKey
                    Accessible.name: qsTr("Key")
                    onTextEdited: form.draft.musicalKey = text
                }
            }
            LabeledField {
                objectName: "durationField"
                label: qsTr("Duration")
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: false
                visible: form.draft.durationText !== ""
                Layout.preferredWidth: Math.max(implicitWidth, shownDuration.implicitWidth)
                Label {
                    id: shownDuration
                    objectName: "durationText"
                    height: 22
                    verticalAlignment: Text.AlignVCenter
                    text: form.draft.durationText
                    font.pixelSize: Theme.bodyPixelSize
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
        }
    }

    Divider {}

    // 5. Lyrics.
    ColumnLayout {
        objectName: "lyricsSection"
        Layout.fillWidth: true
        spacing: 12
        SectionHeader { title: qsTr("Lyrics") }
        TextWell {
            objectName: "lyricsEditor"
            implicitHeight: 200
            wellRadius: 8
            inset: 8
            accessibleName: qsTr("Lyrics")
            text: form.draft.lyrics
            onEdited: (text) => form.draft.lyrics = text
        }
    }
}

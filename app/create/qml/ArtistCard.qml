import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Create

// The artist the song is filed under, with the library's artists offered as
// the user types. Drawn above the album card, so its drop-down stays in sight.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "artistCard"
    title: qsTr("Artist")
    systemImage: "person.fill"
    z: 2
    AutocompleteTextField {
        objectName: "artistField"
        placeholder: qsTr("Artist name")
        text: card.form.organization.artistText
        suggestions: card.form.organization.artistSuggestions
        dropdownOnOverlay: true
        Layout.fillWidth: true
    }
    Text {
        text: qsTr("Organize in library by artist")
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

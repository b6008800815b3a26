import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Create

// The album the song is filed under, with the albums of the typed artist (all
// albums while none is typed) offered as the user types.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "albumCard"
    title: qsTr("Album")
    systemImage: "square.stack.fill"
    z: 1
    AutocompleteTextField {
        objectName: "albumField"
        placeholder: qsTr("Album name")
        text: card.form.organization.albumText
        suggestions: card.form.organization.albumSuggestions
        dropdownOnOverlay: true
        Layout.fillWidth: true
    }
    Text {
        text: qsTr("Group tracks into albums")
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

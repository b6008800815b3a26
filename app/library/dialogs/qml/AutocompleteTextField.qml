pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Library.Dialogs

// A one-line field with the matching suggestions in a drop-down under it.
// The drop-down takes its height in the column, so the control grows while
// it shows, or with `dropdownOnOverlay` stands over what follows; a row click
// writes the suggestion and lets the focus go.
ColumnLayout {
    id: control
    objectName: "autocompleteTextField"

    required property string placeholder
    required property TextBinding text
    required property list<string> suggestions

    readonly property AutocompleteModel model: autocomplete
    readonly property alias field: field
    // The drop-down on the window's overlay, over what follows the field, rather than in
    // the column, where it takes its height.
    property bool dropdownOnOverlay: false

    spacing: 0

    AutocompleteModel {
        id: autocomplete
        text: control.text
        suggestions: control.suggestions
        onReleaseFocus: field.focus = false
    }

    TextField {
        id: field
        objectName: "autocompleteField"
        Layout.fillWidth: true
        placeholderText: control.placeholder
        text: control.text ? control.text.text : ""
        onTextEdited: if (control.text) control.text.text = text
        onActiveFocusChanged: autocomplete.setFocused(activeFocus)
        Keys.onReturnPressed: autocomplete.returnPressed()
        Keys.onEnterPressed: autocomplete.returnPressed()
        Keys.onEscapePressed: autocomplete.escapePressed()
        Accessible.name: control.placeholder
    }

    Item {
        id: dropdown
        objectName: "autocompleteDropdown"
        visible: autocomplete.dropdownVisible && !control.dropdownOnOverlay
        z: 1
        Layout.fillWidth: true
        Layout.preferredHeight: rows.implicitHeight
        // Room for the shadow under the list.
        Layout.bottomMargin: 2
        AutocompleteDropdownList {
            id: rows
            anchors.fill: parent
            autocomplete: autocomplete
        }
    }

    // The same list over what follows the field, on the window's overlay.
    Popup {
        objectName: "autocompleteDropdownPopup"
        parent: field
        y: field.height + 2
        width: field.width
        height: overlayRows.implicitHeight
        padding: 0
        // Above the popup that holds the field, such as a sheet.
        z: 1
        focus: false
        closePolicy: Popup.NoAutoClose
        visible: autocomplete.dropdownVisible && control.dropdownOnOverlay
        background: null
        AutocompleteDropdownList {
            id: overlayRows
            anchors.fill: parent
            autocomplete: autocomplete
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// The one field for a key, a token or a password: drawn masked, and read to a
// screen reader as its name, its description and the mask characters, never
// as what was typed (SecretFields gives it that node). It writes nothing to
// the log, and cut and copy take nothing out of it: only a Copy control of
// its own page puts a secret on the clipboard.
TextField {
    id: field
    // What the field holds, as a screen reader names it.
    required property string accessibleName
    property string accessibleDescription: placeholderText.length > 0
        ? placeholderText : "Hidden as you type"
    echoMode: TextInput.Password
    Accessible.name: accessibleName
    Accessible.description: accessibleDescription
    Accessible.passwordEdit: true
    Component.onCompleted: SecretFields.guard(field)
}

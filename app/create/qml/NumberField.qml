import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A number field with a rounded border showing `shown` (the stored value in
// the user's locale); Return or leaving the field hands the text to
// `entered` at once, and the field shows the stored value again afterwards.
TextField {
    id: field
    required property string shown
    signal entered(string text)
    text: shown
    font.pixelSize: Theme.title2PixelSize - 2
    font.weight: Font.DemiBold
    Layout.fillWidth: true
    Accessible.name: placeholderText
    onEditingFinished: {
        field.entered(text)
        text = Qt.binding(() => field.shown)
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation

// The shape of the four sheets that ask for one name: a title, up to two
// lines about what is named, the field, a note, and Cancel beside the
// confirm button. It names, renames and closes nothing itself: the buttons
// (Escape for Cancel; Return and Enter for the confirm button while it is
// enabled) only tell the caller, who owns the name.
Popup {
    id: sheet

    // The caller's name, which the field reads and writes.
    property TextBinding binding: null
    property string title: ""
    property string artistLine: ""
    property string currentLine: ""
    property string placeholder: ""
    property string note: ""
    property string confirmText: "Create"
    property bool canConfirm: false
    signal save()
    signal cancel()

    // The caller's text (bindings may run before the caller's binding is set).
    readonly property string typed: sheet.binding ? sheet.binding.text : ""

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 400
    modal: true
    focus: true
    // 40 points at the sides; above and below whatever centres the form in
    // the fixed height (this style's controls are taller than the desktop's).
    horizontalPadding: 40
    topPadding: Math.max(12, Math.floor((sheet.height - form.implicitHeight) / 2))
    bottomPadding: Math.max(12, Math.floor((sheet.height - form.implicitHeight) / 2))
    closePolicy: Popup.NoAutoClose
    onOpened: nameField.forceActiveFocus()

    FocusScope {
        anchors.fill: parent
        Keys.onEscapePressed: sheet.cancel()
        Keys.onReturnPressed: if (sheet.canConfirm) sheet.save()
        Keys.onEnterPressed: if (sheet.canConfirm) sheet.save()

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
            // A line a sheet does not have is hidden and goes by no name.
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                visible: sheet.artistLine.length > 0 || sheet.currentLine.length > 0
                spacing: 4
                Label {
                    objectName: sheet.artistLine.length > 0 ? "artistLine" : ""
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 320
                    visible: sheet.artistLine.length > 0
                    elide: Text.ElideRight
                    text: sheet.artistLine
                    color: sheet.palette.placeholderText
                    font.pixelSize: Math.round(sheet.font.pixelSize * 0.93)
                }
                Label {
                    objectName: sheet.currentLine.length > 0 ? "currentLine" : ""
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 320
                    visible: sheet.currentLine.length > 0
                    elide: Text.ElideRight
                    text: sheet.currentLine
                    color: sheet.palette.placeholderText
                    font.pixelSize: Math.round(sheet.font.pixelSize * 0.93)
                }
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 300
                focus: true
                placeholderText: sheet.placeholder
                text: sheet.typed
                onTextEdited: if (sheet.binding) sheet.binding.text = text
                Accessible.name: sheet.placeholder
            }
            Label {
                objectName: sheet.note.length > 0 ? "noteLine" : ""
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 320
                visible: sheet.note.length > 0
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: sheet.note
                color: sheet.palette.placeholderText
                font.pixelSize: Math.round(sheet.font.pixelSize * 0.85)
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
                    objectName: "createButton"
                    text: sheet.confirmText
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    enabled: sheet.canConfirm
                    onClicked: sheet.save()
                }
            }
        }
    }
}

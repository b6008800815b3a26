import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation

// The small form that names a new artist. It creates and closes nothing
// itself: Create and Cancel (Return and Escape) only tell the caller.
Popup {
    id: sheet
    objectName: "newArtistSheet"

    required property TextBinding artistName
    signal save()
    signal cancel()

    // The caller's text (bindings may run before the caller's binding is set).
    readonly property string typed: sheet.artistName ? sheet.artistName.text : ""
    readonly property bool canCreate: sheet.typed.length > 0

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 400
    height: 200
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
        Keys.onReturnPressed: if (sheet.canCreate) sheet.save()
        Keys.onEnterPressed: if (sheet.canCreate) sheet.save()

        ColumnLayout {
            id: form
            anchors.fill: parent
            spacing: 20

            Label {
                objectName: "sheetTitle"
                Layout.alignment: Qt.AlignHCenter
                text: "Create New Artist"
                font.bold: true
                font.pixelSize: Math.round(sheet.font.pixelSize * 1.5)
            }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 300
                focus: true
                placeholderText: "Artist Name"
                text: sheet.typed
                onTextEdited: if (sheet.artistName) sheet.artistName.text = text
                Accessible.name: "Artist Name"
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
                    text: "Create"
                    highlighted: true
                    focusPolicy: Qt.NoFocus
                    enabled: sheet.canCreate
                    onClicked: sheet.save()
                }
            }
        }
    }
}

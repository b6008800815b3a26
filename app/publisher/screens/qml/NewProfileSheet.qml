import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Publisher.Screens

// Names a new artist profile: the cleaned name (spaces and tabs off both
// ends) goes to `create`, and the sheet closes. Website and links are edited
// later; no length, name or limit check is made here.
Popup {
    id: sheet
    objectName: "newProfileSheet"
    signal create(string name)

    readonly property string cleaned: ProfileSheetRules.trim(nameField.text)

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 400
    height: 200
    modal: true
    focus: true
    padding: 16
    closePolicy: Popup.NoAutoClose
    // Every opening starts with an empty field.
    onAboutToShow: nameField.clear()
    onOpened: nameField.forceActiveFocus()

    function confirm() {
        if (sheet.cleaned.length === 0) return
        sheet.create(sheet.cleaned)
        sheet.close()
    }

    FocusScope {
        anchors.fill: parent
        Keys.onEscapePressed: sheet.close()
        Keys.onReturnPressed: sheet.confirm()
        Keys.onEnterPressed: sheet.confirm()

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "New Artist Profile"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label { text: "Artist Name" }
                TextField {
                    id: nameField
                    objectName: "newProfileName"
                    Layout.fillWidth: true
                    placeholderText: "Enter artist name"
                    Accessible.name: "Artist Name"
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "You can add website and social links after creating the profile."
                font.pixelSize: 10
                color: sheet.palette.placeholderText
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "newProfileCancel"
                    text: "Cancel"
                    ToolTip.visible: hovered
                    ToolTip.text: "Cancel profile creation"
                    onClicked: sheet.close()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "newProfileCreate"
                    text: "Create"
                    highlighted: true
                    enabled: sheet.cleaned.length > 0
                    ToolTip.visible: hovered
                    ToolTip.text: "Create the artist profile"
                    onClicked: sheet.confirm()
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Generation.View

// The modal sheet that adds a server or edits one. The form lives in the
// presenter until Add or Save; Escape is Cancel and Return the confirm button.
Popup {
    id: sheet
    objectName: "serverEditSheet"

    required property ServerEditSheetPresenter presenter

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 450
    modal: true
    focus: true
    padding: 24
    closePolicy: Popup.NoAutoClose
    onOpened: nameField.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke
    }

    component FieldLabel: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
        font.pixelSize: 11
        color: StudioTokens.dim
    }

    // The popup's one child: it takes the content's size.
    FocusScope {
        id: scope
        anchors.fill: parent
        implicitWidth: form.implicitWidth
        implicitHeight: form.implicitHeight
        Keys.onEscapePressed: sheet.presenter.cancel()
        Keys.onReturnPressed: sheet.presenter.confirm()
        Keys.onEnterPressed: sheet.presenter.confirm()

        ColumnLayout {
            id: form
            anchors.fill: parent
            spacing: 20

            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                objectName: "sheetTitle"
                Layout.alignment: Qt.AlignHCenter
                text: sheet.presenter.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    FieldLabel { text: "Name" }
                    TextField {
                        id: nameField
                        objectName: "nameField"
                        Layout.fillWidth: true
                        focus: true
                        text: sheet.presenter.name
                        placeholderText: sheet.presenter.namePlaceholder
                        Accessible.name: "Name"
                        onTextEdited: sheet.presenter.name = text
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    FieldLabel { text: "URL" }
                    TextField {
                        objectName: "urlField"
                        Layout.fillWidth: true
                        text: sheet.presenter.url
                        placeholderText: sheet.presenter.urlPlaceholder
                        font.family: "monospace"
                        Accessible.name: "URL"
                        onTextEdited: sheet.presenter.url = text
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    FieldLabel { text: "API Key (optional)" }
                    PasswordField {
                        objectName: "apiKeyField"
                        Layout.fillWidth: true
                        text: sheet.presenter.apiKey
                        placeholderText: sheet.presenter.apiKeyPlaceholder
                        font.family: "monospace"
                        accessibleName: "API Key (optional)"
                        onTextEdited: sheet.presenter.apiKey = text
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 20
                    ColumnLayout {
                        spacing: 4
                        FieldLabel { text: "Max Concurrent Jobs" }
                        SpinBox {
                            objectName: "jobsStepper"
                            from: sheet.presenter.stepperMinimum
                            to: sheet.presenter.stepperMaximum
                            stepSize: 1
                            value: sheet.presenter.maxConcurrentJobs
                            Accessible.name: "Max Concurrent Jobs"
                            onValueModified: sheet.presenter.maxConcurrentJobs = value
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        FieldLabel { text: "Priority (1 = highest)" }
                        SpinBox {
                            objectName: "priorityStepper"
                            from: sheet.presenter.stepperMinimum
                            to: sheet.presenter.stepperMaximum
                            stepSize: 1
                            value: sheet.presenter.priority
                            Accessible.name: "Priority (1 = highest)"
                            onValueModified: sheet.presenter.priority = value
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "cancelButton"
                    text: "Cancel"
                    onClicked: sheet.presenter.cancel()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "confirmButton"
                    text: sheet.presenter.confirmLabel
                    highlighted: true
                    enabled: sheet.presenter.confirmEnabled
                    onClicked: sheet.presenter.confirm()
                }
            }
        }
    }
}

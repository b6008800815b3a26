import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// A cloud provider's key: a masked field in the fixed font that edits the
// store's primary or fallback key (saved only with the store), and where to
// get one.
ColumnLayout {
    id: field
    required property LLMSettingsPresenter presenter
    // "primary" or "fallback".
    required property string role
    required property string provider
    readonly property bool primary: role === "primary"
    Layout.fillWidth: true
    spacing: 8

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: "API Key"
        font.pixelSize: 12
        font.weight: Font.Medium
        color: StudioTokens.text
    }
    PasswordField {
        objectName: field.role + "KeyField"
        Layout.fillWidth: true
        placeholderText: "Enter your API key"
        accessibleName: "API Key"
        font.family: field.presenter.fixedFontFamily
        font.pixelSize: Theme.bodyPixelSize
        text: field.primary ? field.presenter.primaryAPIKey : field.presenter.fallbackAPIKey
        onTextEdited: {
            if (field.primary) field.presenter.primaryAPIKey = text
            else field.presenter.fallbackAPIKey = text
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        StudioIcon {
            symbol: "info.circle"
            color: Theme.systemBlue
            size: 11
            implicitWidth: 11
            implicitHeight: 11
        }
        Text {
            objectName: field.role + "KeyHint"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: field.presenter.keyHintOf(field.provider)
            font.pixelSize: 10
            color: StudioTokens.dim
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "Fallback Model (Optional)": a second chat provider for chat failures.
// The toggle and the provider menu go through the presenter's handlers;
// nothing here saves.
ColumnLayout {
    id: section
    objectName: "FallbackModelSection"
    required property LLMSettingsPresenter presenter
    readonly property LLMSettingsPresenter p: presenter
    readonly property string provider: p.fallbackProvider
    readonly property string kind: p.connectionKindOf(provider)
    Layout.fillWidth: true
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.fillWidth: true
            text: "Fallback Model (Optional)"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
        Switch {
            objectName: "fallbackSwitch"
            text: "Enable"
            checked: section.p.fallbackEnabled
            onToggled: {
                section.p.fallbackEnabled = checked
                checked = Qt.binding(() => section.p.fallbackEnabled)
            }
        }
    }
    ColumnLayout {
        objectName: "fallbackBlock"
        visible: section.p.fallbackEnabled
        Layout.fillWidth: true
        spacing: 10
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Provider"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: StudioTokens.text
            }
            ComboBox {
                objectName: "fallbackProviderMenu"
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                Accessible.name: "Fallback provider"
                model: section.p.providerEntries
                textRole: "label"
                valueRole: "value"
                currentIndex: section.p.providerIndex(section.provider)
                onActivated: index => {
                    section.p.changeFallbackProvider(section.p.providerEntries[index].value)
                    currentIndex = Qt.binding(() => section.p.providerIndex(section.provider))
                }
            }
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "The Engineer guarantees extraction reliability. Fallback is only for chat failures."
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        TextField {
            objectName: "fallbackEndpointField"
            visible: section.kind === "endpoint" || section.kind === "endpointAndKey"
            Layout.fillWidth: true
            Accessible.name: "Fallback endpoint URL"
            placeholderText: "Endpoint URL"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.fallbackEndpointURL
            onTextEdited: section.p.fallbackEndpointURL = text
        }
        PasswordField {
            objectName: "fallbackOptionalKeyField"
            visible: section.kind === "endpointAndKey"
            Layout.fillWidth: true
            accessibleName: "Fallback API key (optional)"
            placeholderText: "API Key (optional)"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.fallbackAPIKey
            onTextEdited: section.p.fallbackAPIKey = text
        }
        ApiKeyField {
            visible: section.kind === "key"
            presenter: section.p
            role: "fallback"
            provider: section.provider
        }
        ModelPicker {
            presenter: section.p
            role: "fallback"
            provider: section.provider
            selection: section.p.fallbackModel
            allowCustom: section.provider === "openai_v1"
        }
        Text {
            objectName: "fallbackModelDescription"
            visible: text !== ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: section.p.fallbackModelDescription
            font.pixelSize: 11
            color: StudioTokens.dim
        }
    }
}

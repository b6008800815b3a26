import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "Primary Model": the chat provider, its card, its endpoint or key, its
// model, and where the assistant's model runs. A provider chosen in the menu
// goes through the presenter's change handler; nothing here saves.
ColumnLayout {
    id: section
    objectName: "PrimaryModelSection"
    required property LLMSettingsPresenter presenter
    readonly property LLMSettingsPresenter p: presenter
    readonly property string provider: p.primaryProvider
    readonly property string kind: p.connectionKindOf(provider)
    readonly property var card: p.providerCard(provider)
    Layout.fillWidth: true
    spacing: 12

    Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: "Primary Model"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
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
            id: providerMenu
            objectName: "primaryProviderMenu"
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Accessible.name: "Provider"
            model: section.p.providerEntries
            textRole: "label"
            valueRole: "value"
            currentIndex: section.p.providerIndex(section.provider)
            onActivated: index => {
                section.p.changePrimaryProvider(section.p.providerEntries[index].value)
                currentIndex = Qt.binding(() => section.p.providerIndex(section.provider))
            }
        }
    }
    Rectangle {
        objectName: "providerInfoCard"
        Layout.fillWidth: true
        implicitHeight: cardRow.implicitHeight + 24
        radius: 8
        color: Qt.rgba(0.5, 0.5, 0.5, 0.10)
        RowLayout {
            id: cardRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
            StudioIcon {
                objectName: "providerIcon"
                symbol: section.card.symbol
                color: section.card.tint
                size: 20
                implicitWidth: 20
                implicitHeight: 20
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    objectName: "providerDescription"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: section.card.description
                    font.pixelSize: 11
                    color: StudioTokens.dim
                }
                Text {
                    objectName: "providerCost"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: section.card.cost
                    font.pixelSize: 10
                    color: Theme.systemBlue
                }
            }
        }
    }
    ColumnLayout {
        objectName: "primaryConnection"
        visible: section.kind !== "none"
        Layout.fillWidth: true
        spacing: 8
        Text {
            visible: section.kind !== "key"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Endpoint URL"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        TextField {
            objectName: "primaryEndpointField"
            visible: section.kind !== "key"
            Layout.fillWidth: true
            Accessible.name: "Endpoint URL"
            placeholderText: "Endpoint URL"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.primaryEndpointURL
            onTextEdited: section.p.primaryEndpointURL = text
        }
        Text {
            visible: section.kind === "endpointAndKey"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "API Key (optional)"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        PasswordField {
            objectName: "primaryOptionalKeyField"
            visible: section.kind === "endpointAndKey"
            Layout.fillWidth: true
            accessibleName: "API Key (optional)"
            // While the keyring has not answered, the field says so; a key
            // typed meanwhile stays.
            placeholderText: section.p.primaryKeyReading ? "Reading the keyring\u2026" : "API Key (optional)"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.primaryAPIKey
            onTextEdited: section.p.primaryAPIKey = text
        }
        ApiKeyField {
            visible: section.kind === "key"
            presenter: section.p
            role: "primary"
            provider: section.provider
        }
    }
    ModelPicker {
        presenter: section.p
        role: "primary"
        provider: section.provider
        selection: section.p.primaryModel
        allowCustom: section.provider === "openai_v1"
    }
    Text {
        objectName: "primaryModelDescription"
        visible: text !== ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: section.p.primaryModelDescription
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    Text {
        objectName: "primaryCapabilityNote"
        visible: text !== ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: section.p.primaryCapabilityNote
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    VantorelRouteCard {
        presenter: section.p.route
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "Publishing Server": another server to publish to, its optional key
// (saved with the store), and a health test with its one-line outcome.
ColumnLayout {
    id: section
    objectName: "PublishingServerSection"
    required property PublishingServerSectionPresenter presenter
    readonly property PublishingServerSectionPresenter p: presenter
    Layout.fillWidth: true
    spacing: 10

    Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: "Publishing Server"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Configure which server to publish tracks to. Leave empty to use "
              + section.p.publishingHostName + "."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    GridLayout {
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        rowSpacing: 8
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Server URL"
            font.pixelSize: 12
            color: StudioTokens.text
        }
        TextField {
            objectName: "publishServerURLField"
            Layout.fillWidth: true
            Accessible.name: "Server URL"
            placeholderText: section.p.publishingSiteAddress
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.publishServerURL
            onTextEdited: section.p.publishServerURL = text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "API Key"
            font.pixelSize: 12
            color: StudioTokens.text
        }
        PasswordField {
            objectName: "publishServerKeyField"
            Layout.fillWidth: true
            accessibleName: "Publishing server API key"
            placeholderText: "Optional"
            text: section.p.publishServerAPIKey
            onTextEdited: section.p.publishServerAPIKey = text
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "testPublishServer"
            text: "Test Connection"
            enabled: !section.p.testingPublishServer
            onClicked: section.p.testPublishServer()
        }
        BusyIndicator {
            objectName: "publishServerSpinner"
            visible: section.p.testingPublishServer
            running: visible
            padding: 0
            implicitWidth: 16
            implicitHeight: 16
        }
        Text {
            objectName: "publishServerResult"
            visible: section.p.hasPublishServerTestResult
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: section.p.publishServerTestResult
            font.pixelSize: 11
            color: section.p.publishServerTestIsSuccess ? Theme.systemGreen : Theme.systemRed
        }
    }
}

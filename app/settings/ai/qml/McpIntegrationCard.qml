import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "MCP Integration": copies the configuration an outside MCP client starts
// the back end's own MCP server with. The dot and "Available" are fixed.
Card {
    id: card
    objectName: "McpIntegrationCard"
    required property McpIntegrationCardPresenter presenter
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Layout.fillWidth: true
            text: "MCP Integration"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        Rectangle {
            objectName: "mcpDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: Theme.systemGreen
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Available"
            font.pixelSize: 11
            color: StudioTokens.dim
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Use with Claude Code, Claude Desktop, or any MCP client to automate the music pipeline."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    Button {
        objectName: "copyMcpConfig"
        text: "Copy MCP Config"
        onClicked: card.presenter.copyMcpConfig()
    }
}

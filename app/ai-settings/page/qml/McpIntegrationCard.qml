import QtQuick

// Stands until its own card is built.
Card {
    objectName: "McpIntegrationCard"
    PlaceholderSection { title: "MCP Integration" }
}

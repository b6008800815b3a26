import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "AdvancedSettingsGroup"
    title: "Advanced Settings"
}

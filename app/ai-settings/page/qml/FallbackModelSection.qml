import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "FallbackModelSection"
    title: "Fallback Model (Optional)"
}

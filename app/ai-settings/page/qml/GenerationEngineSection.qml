import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "GenerationEngineSection"
    title: "ACE-Step Configuration"
}

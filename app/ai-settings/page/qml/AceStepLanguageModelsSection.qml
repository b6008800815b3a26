import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "AceStepLanguageModelsSection"
    title: "ACE-Step Language Models"
}

import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "ParameterExtractionSection"
    title: "Parameter Extraction"
}

import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "MlxModelsSection"
    title: "MLX Models (this computer)"
}

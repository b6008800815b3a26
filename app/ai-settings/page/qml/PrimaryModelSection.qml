import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "PrimaryModelSection"
    title: "Primary Model"
}

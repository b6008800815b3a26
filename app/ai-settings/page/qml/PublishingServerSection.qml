import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "PublishingServerSection"
    title: "Publishing Server"
}

import QtQuick

// Stands until its own section is built.
PlaceholderSection {
    objectName: "AccountSection"
    title: "Account"
}

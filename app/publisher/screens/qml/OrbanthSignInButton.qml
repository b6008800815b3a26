import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The prominent sign-in button of the publishing site's account.
Button {
    id: button
    objectName: "orbanthSignInButton"
    signal triggered()
    text: "Sign in with Orbanth Commander"
    highlighted: true
    onClicked: button.triggered()
    contentItem: RowLayout {
        spacing: 6
        StudioIcon {
            symbol: "person.crop.circle.badge.checkmark"
            color: StudioTokens.text
            size: 14
            implicitWidth: 14
            implicitHeight: 14
        }
        Text {
            text: button.text
            font: button.font
            color: StudioTokens.text
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The prominent sign-in button of the publishing site's account. It runs
// nothing itself: whoever places it connects `triggered()`.
Button {
    id: button
    objectName: "orbanthSignInButton"
    signal triggered()
    text: "Sign in with Orbanth Commander"
    highlighted: true
    Accessible.name: button.text
    palette.button: PublisherStyle.brandPurple
    font.pixelSize: Theme.bodyPixelSize + 2
    font.weight: Font.DemiBold
    leftPadding: 24
    rightPadding: 24
    topPadding: 10
    bottomPadding: 10
    ToolTip.visible: hovered
    ToolTip.text: "Sign in to your " + PublisherStyle.siteName + " account with Orbanth Commander"
    onClicked: button.triggered()
    contentItem: RowLayout {
        spacing: 8
        StudioIcon {
            Layout.alignment: Qt.AlignVCenter
            symbol: "person.crop.circle.badge.checkmark"
            color: StudioTokens.text
            size: 16
            implicitWidth: 16
            implicitHeight: 16
        }
        Text {
            Layout.alignment: Qt.AlignVCenter
            text: button.text
            font: button.font
            color: StudioTokens.text
        }
    }
}

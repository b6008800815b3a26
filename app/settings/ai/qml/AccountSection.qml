import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens
import Velkor.Settings.Ai

// "Account": signed in to the publishing site (as whom, and Sign Out), or
// not (and the sign-in button); publishing needs that account.
ColumnLayout {
    id: section
    objectName: "AccountSection"
    required property AccountSectionPresenter presenter
    readonly property AccountSectionPresenter p: presenter
    readonly property color tint: p.accountSignedIn ? Theme.systemGreen : Theme.systemGray
    Layout.fillWidth: true
    spacing: 10

    Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: "Account"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
    Rectangle {
        objectName: "accountBox"
        Layout.fillWidth: true
        implicitHeight: accountRow.implicitHeight + 24
        radius: 8
        color: Qt.rgba(section.tint.r, section.tint.g, section.tint.b, 0.10)
        RowLayout {
            id: accountRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            StudioIcon {
                symbol: section.p.accountSignedIn ? "person.crop.circle.badge.checkmark"
                                                  : "person.crop.circle"
                color: section.p.accountSignedIn ? Theme.systemGreen : StudioTokens.dim
                size: 18
                implicitWidth: 18
                implicitHeight: 18
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "accountTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: section.p.accountTitle
                    font.pixelSize: Theme.bodyPixelSize
                    font.weight: Font.Medium
                    color: StudioTokens.text
                }
                Text {
                    objectName: "accountSecondLine"
                    visible: text !== ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: section.p.accountSecondLine
                    font.pixelSize: 11
                    color: StudioTokens.dim
                }
            }
            Button {
                objectName: "signOut"
                visible: section.p.accountSignedIn
                text: "Sign Out"
                onClicked: section.p.signOut()
            }
        }
    }
    OrbanthSignInButton {
        visible: !section.p.accountSignedIn
        onTriggered: section.p.signIn()
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "Publishing to " + section.p.publishingHostName
              + " requires signing in with your Orbanth Commander account."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
}

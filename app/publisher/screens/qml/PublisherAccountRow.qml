import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The foot of the signed-in sidebar: who is signed in, and Sign Out.
RowLayout {
    id: row
    objectName: "publisherAccountRow"
    required property PublisherTabPresenter presenter
    spacing: 10

    Rectangle {
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: Theme.systemGreen
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: "Signed in"
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.Medium
        }
        Label {
            objectName: "accountLine"
            Layout.fillWidth: true
            text: row.presenter.accountLine
            font.pixelSize: Theme.caption2PixelSize
            color: Theme.secondaryText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            wrapMode: Text.NoWrap
        }
    }
    Button {
        id: signOut
        objectName: "publisherSignOut"
        Accessible.name: signOut.text
        implicitWidth: signOut.implicitContentWidth + signOut.leftPadding + signOut.rightPadding
        implicitHeight: signOut.implicitContentHeight + signOut.topPadding + signOut.bottomPadding
        Layout.alignment: Qt.AlignVCenter
        text: "Sign Out"
        font.pixelSize: Theme.caption2PixelSize
        topPadding: 2
        bottomPadding: 2
        leftPadding: 8
        rightPadding: 8
        ToolTip.visible: hovered
        ToolTip.text: "Sign out of " + PublisherStyle.siteName
        onClicked: row.presenter.signOut()
    }
}

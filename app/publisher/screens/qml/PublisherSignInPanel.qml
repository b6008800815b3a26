import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The whole Publisher tab while signed out: the invitation, the sign-in
// button and, after a failed sign-in, the store's message with Retry.
Item {
    id: panel
    objectName: "publisherSignInPanel"
    required property PublisherTabPresenter presenter

    ColumnLayout {
        anchors.fill: parent
        spacing: 20
        Item { Layout.fillHeight: true }
        StudioIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "arrow.up.circle.fill"
            color: PublisherStyle.brandPurple
            size: 64
            implicitWidth: 64
            implicitHeight: 64
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Publish Your Music"
            font.pixelSize: 26
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Label {
            objectName: "signInInvitation"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: 400
            text: "Sign in to publish, sell, and manage your tracks on " + PublisherStyle.siteName
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: Theme.bodyPixelSize
            color: Theme.secondaryText
        }
        OrbanthSignInButton {
            Layout.alignment: Qt.AlignHCenter
            onTriggered: panel.presenter.signIn()
        }
        RowLayout {
            objectName: "signInErrorRow"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: panel.presenter.signInFailed
            spacing: 8
            StudioIcon {
                Layout.alignment: Qt.AlignVCenter
                symbol: "exclamationmark.triangle.fill"
                color: PublisherStyle.errorColor
                size: 12
                implicitWidth: 12
                implicitHeight: 12
            }
            Label {
                objectName: "signInErrorMessage"
                Layout.maximumWidth: Math.max(100, Math.min(400, panel.width - 140))
                text: panel.presenter.signInError
                wrapMode: Text.Wrap
                font.pixelSize: Theme.captionPixelSize
                color: PublisherStyle.errorColor
            }
            Button {
                id: retry
                objectName: "signInRetry"
                text: "Retry"
                Accessible.name: retry.text
                font.pixelSize: Theme.captionPixelSize
                topPadding: 3
                bottomPadding: 3
                leftPadding: 10
                rightPadding: 10
                implicitWidth: retry.implicitContentWidth + retry.leftPadding + retry.rightPadding
                implicitHeight: retry.implicitContentHeight + retry.topPadding + retry.bottomPadding
                onClicked: panel.presenter.dismissSignInError()
            }
        }
        Item { Layout.fillHeight: true }
    }
}

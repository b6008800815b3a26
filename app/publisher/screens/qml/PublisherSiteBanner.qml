import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The head of the signed-in sidebar while the site does not answer its check.
Rectangle {
    id: banner
    objectName: "serverWarningBanner"
    required property PublisherTabPresenter presenter
    implicitHeight: content.implicitHeight + 12
    color: Qt.rgba(PublisherStyle.warningColor.r, PublisherStyle.warningColor.g,
                   PublisherStyle.warningColor.b, 0.08)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6
        StudioIcon {
            Layout.alignment: Qt.AlignVCenter
            symbol: "exclamationmark.triangle.fill"
            color: PublisherStyle.warningColor
            size: 11
            implicitWidth: 11
            implicitHeight: 11
        }
        Label {
            Layout.fillWidth: true
            text: "Server unreachable"
            font.pixelSize: Theme.caption2PixelSize
            color: PublisherStyle.warningColor
            elide: Text.ElideRight
        }
        Button {
            id: retry
        objectName: "serverRetry"
        Accessible.name: retry.text
        implicitWidth: retry.implicitContentWidth + retry.leftPadding + retry.rightPadding
        implicitHeight: retry.implicitContentHeight + retry.topPadding + retry.bottomPadding
            text: "Retry"
            font.pixelSize: Theme.caption2PixelSize
            topPadding: 2
            bottomPadding: 2
            leftPadding: 8
            rightPadding: 8
            onClicked: banner.presenter.retryServerCheck()
        }
    }
}

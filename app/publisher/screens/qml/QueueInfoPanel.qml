pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The publish queue's lower pane: the queue's figures (once it has
// candidates) and three usage tips.
Rectangle {
    id: panel
    objectName: "queueInfoPanel"
    required property PublishQueuePresenter presenter
    color: panel.palette.window

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            text: "Queue Summary"
            font.pixelSize: Theme.bodyPixelSize
            font.weight: Font.DemiBold
        }
        RowLayout {
            objectName: "queueStatistics"
            visible: panel.presenter.hasCandidates
            spacing: 20
            Statistic { objectName: "statTotal"; value: panel.presenter.totalCount; subtitle: "Total"; tint: panel.palette.text }
            Statistic { objectName: "statPending"; value: panel.presenter.pendingCount; subtitle: "Pending"; tint: Theme.systemBlue }
            Statistic { objectName: "statPublished"; value: panel.presenter.publishedCount; subtitle: "Published"; tint: Theme.systemGreen }
            Statistic {
                objectName: "statFailed"
                visible: panel.presenter.failedCount >= 1
                value: panel.presenter.failedCount
                subtitle: "Failed"
                tint: Theme.systemRed
            }
        }
        ColumnLayout {
            objectName: "queueTips"
            Layout.fillWidth: true
            spacing: 6
            Tip { symbol: "star.fill"; text: "Rate tracks in your Library to quickly add them with 'Add Starred Tracks'" }
            Tip { symbol: "pencil"; text: "Click the pencil icon to edit metadata before publishing" }
            Tip { symbol: "arrow.up.circle.fill"; text: "Pre-flight checks run automatically before batch publishing" }
        }
        Item { Layout.fillHeight: true }
    }

    component Statistic: ColumnLayout {
        id: stat
        required property int value
        required property string subtitle
        required property color tint
        spacing: 2
        Label {
            objectName: "statValue"
            Layout.alignment: Qt.AlignHCenter
            text: String(stat.value)
            // Digits of equal width: the fixed font.
            font.family: "monospace"
            font.pixelSize: Theme.title2PixelSize
            font.weight: Font.DemiBold
            color: stat.tint
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: stat.subtitle
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
    }

    component Tip: RowLayout {
        id: tip
        required property string symbol
        required property string text
        Layout.fillWidth: true
        spacing: 6
        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 14
            implicitHeight: 12
            StudioIcon {
                anchors.centerIn: parent
                symbol: tip.symbol
                color: Theme.secondaryText
                size: 11
                implicitWidth: 11
                implicitHeight: 11
            }
        }
        Label {
            Layout.fillWidth: true
            text: tip.text
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
    }
}

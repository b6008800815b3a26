pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The dashboard's Payouts sub-section: the payouts as the site reports them,
// each with its amount, date and status badge. Coming on screen with no
// payouts fetches them; Refresh always does.
ColumnLayout {
    id: view
    objectName: "dashboardPayoutsView"
    required property DashboardPresenter presenter
    // On screen: visible in a window that shows.
    readonly property bool shown: view.visible && view.Window.window !== null
                                  && view.Window.window.visible
    spacing: 12

    onShownChanged: if (view.shown) view.presenter.payoutsAppeared()
    Component.onCompleted: if (view.shown) view.presenter.payoutsAppeared()

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: "Payout History"
            font.pixelSize: Theme.bodyPixelSize
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Item { Layout.fillWidth: true }
        Button {
            id: refreshButton
            objectName: "refreshPayouts"
            text: "Refresh"
            font.pixelSize: Theme.captionPixelSize
            contentItem: RowLayout {
                spacing: 4
                StudioIcon {
                    symbol: "arrow.clockwise"
                    color: refreshButton.palette.buttonText
                    size: 12
                    implicitWidth: 12
                    implicitHeight: 12
                }
                Text {
                    text: refreshButton.text
                    font: refreshButton.font
                    color: refreshButton.palette.buttonText
                }
            }
            ToolTip.visible: hovered
            ToolTip.text: "Refresh payout history"
            onClicked: view.presenter.refreshPayouts()
        }
    }

    Label {
        objectName: "noPayoutsLine"
        Layout.fillWidth: true
        visible: payoutRows.count === 0
        text: "No payouts yet"
        horizontalAlignment: Text.AlignHCenter
        topPadding: 20
        bottomPadding: 20
        font.pixelSize: Theme.bodyPixelSize
        color: Theme.secondaryText
        opacity: 0.7
    }
    ColumnLayout {
        objectName: "payoutList"
        Layout.fillWidth: true
        visible: payoutRows.count > 0
        spacing: 0
        Repeater {
            id: payoutRows
            model: view.presenter.payouts
            delegate: ColumnLayout {
                id: payoutRow
                required property string payoutId
                required property string amountText
                required property string date
                required property string status
                readonly property color statusColor: view.presenter.statusColor(payoutRow.status,
                                                                                Theme.secondaryText)
                objectName: "payout_" + payoutRow.payoutId
                Layout.fillWidth: true
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "payoutAmount"
                            text: payoutRow.amountText
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodyPixelSize
                            font.weight: Font.Medium
                            font.family: "monospace"
                        }
                        Label {
                            text: payoutRow.date
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                            opacity: 0.7
                        }
                    }
                    Label {
                        objectName: "payoutBadge"
                        text: payoutRow.status
                        textFormat: Text.PlainText
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 2
                        bottomPadding: 2
                        font.pixelSize: Theme.captionPixelSize
                        color: payoutRow.statusColor
                        background: Rectangle {
                            radius: height / 2
                            color: Qt.rgba(payoutRow.statusColor.r, payoutRow.statusColor.g,
                                           payoutRow.statusColor.b, PublisherStyle.statusBadgeOpacity)
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.secondaryText
                    opacity: 0.3
                }
            }
        }
    }
}

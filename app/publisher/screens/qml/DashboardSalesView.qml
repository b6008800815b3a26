pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The dashboard's Sales sub-section: the period picker, the month's summary
// with its top ten tracks, and the sales of the chosen period. A period the
// user picks fetches its list; the summary stays the dashboard load's.
ColumnLayout {
    id: view
    objectName: "dashboardSalesView"
    required property DashboardPresenter presenter
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: "Recent Sales"
            font.pixelSize: Theme.bodyPixelSize
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Item { Layout.fillWidth: true }
        ComboBox {
            objectName: "salesPeriodPicker"
            Layout.maximumWidth: 150
            model: view.presenter.salesPeriodTexts
            currentIndex: view.presenter.salesPeriodIndex
            Accessible.name: "Period"
            ToolTip.visible: hovered
            ToolTip.text: "Filter sales by time period"
            onActivated: (index) => view.presenter.chooseSalesPeriod(index)
        }
    }

    RowLayout {
        objectName: "salesSummaryLine"
        visible: view.presenter.hasSalesSummary
        spacing: 16
        Label {
            objectName: "totalSales"
            text: view.presenter.totalSalesText
            font.pixelSize: Theme.bodyPixelSize - 2
            color: Theme.secondaryText
        }
        Label {
            objectName: "salesRevenue"
            text: view.presenter.revenueText
            textFormat: Text.PlainText
            font.pixelSize: Theme.bodyPixelSize - 2
            color: Theme.secondaryText
        }
    }

    ColumnLayout {
        objectName: "topTracksBlock"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: view.presenter.hasSalesSummary && topRows.count > 0
        spacing: 10
        Label {
            text: "Top Tracks"
            font.pixelSize: Theme.bodyPixelSize
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Repeater {
            id: topRows
            model: view.presenter.topTracks
            delegate: RowLayout {
                id: topRow
                required property string trackId
                required property int rank
                required property string title
                required property string salesText
                required property string revenueText
                objectName: "topTrack_" + topRow.rank
                Layout.fillWidth: true
                Layout.topMargin: 2
                Layout.bottomMargin: 2
                spacing: 12
                Rectangle {
                    implicitWidth: 28
                    implicitHeight: 28
                    radius: 14
                    color: Qt.rgba(PublisherStyle.brandPurple.r, PublisherStyle.brandPurple.g,
                                   PublisherStyle.brandPurple.b, 0.12)
                    Label {
                        objectName: "rankText"
                        anchors.centerIn: parent
                        text: String(topRow.rank)
                        font.pixelSize: Theme.captionPixelSize
                        font.weight: Font.DemiBold
                        color: PublisherStyle.brandPurple
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "topTrackTitle"
                        Layout.fillWidth: true
                        text: topRow.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.bodyPixelSize - 2
                    }
                    Label {
                        text: topRow.salesText
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.secondaryText
                    }
                }
                Label {
                    text: topRow.revenueText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodyPixelSize - 2
                    font.weight: Font.Medium
                    font.family: "monospace"
                    color: Theme.systemGreen
                }
            }
        }
    }

    Label {
        objectName: "noSalesLine"
        Layout.fillWidth: true
        visible: saleRows.count === 0
        text: "No sales data available"
        horizontalAlignment: Text.AlignHCenter
        topPadding: 20
        bottomPadding: 20
        font.pixelSize: Theme.bodyPixelSize
        color: Theme.secondaryText
        opacity: 0.7
    }
    // The period's sales, made only as they come into view: a list of a
    // thousand scrolls within its own frame instead of being built whole.
    ListView {
        id: saleRows
        objectName: "salesList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 480)
        visible: saleRows.count > 0
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        spacing: 0
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        model: view.presenter.sales
        delegate: ColumnLayout {
            id: saleRow
            required property string saleId
            required property string trackTitle
            required property string date
            required property string buyer
            required property string amountText
            objectName: "sale_" + saleRow.saleId
            width: saleRows.width
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "saleTitle"
                        Layout.fillWidth: true
                        text: saleRow.trackTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.bodyPixelSize
                    }
                    Label {
                        text: saleRow.date
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.captionPixelSize
                        color: Theme.secondaryText
                        opacity: 0.7
                    }
                }
                Label {
                    objectName: "saleBuyer"
                    visible: saleRow.buyer.length > 0
                    text: saleRow.buyer
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "saleAmount"
                    text: saleRow.amountText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.bodyPixelSize
                    font.weight: Font.Medium
                    font.family: "monospace"
                    color: Theme.systemGreen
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

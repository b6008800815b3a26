pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The dashboard's Earnings sub-section: the range picker, this month's, last
// month's and the pending figures, and the monthly chart cut to the range.
// It only reads: changing the range re-cuts the chart, nothing is fetched.
ColumnLayout {
    id: view
    objectName: "dashboardEarningsView"
    required property DashboardPresenter presenter
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: "Earnings Overview"
            font.pixelSize: Theme.bodyPixelSize
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        Item { Layout.fillWidth: true }
        Label {
            text: "Time Range"
            font.pixelSize: Theme.bodyPixelSize
        }
        ComboBox {
            objectName: "earningsRangePicker"
            Layout.maximumWidth: 220
            model: view.presenter.earningsRangeTexts
            currentIndex: view.presenter.earningsRangeIndex
            Accessible.name: "Time Range"
            ToolTip.visible: hovered
            ToolTip.text: "Filter earnings chart by time range"
            onActivated: (index) => view.presenter.chooseEarningsRange(index)
        }
    }

    Label {
        objectName: "noEarningsLine"
        Layout.fillWidth: true
        visible: !view.presenter.hasEarnings
        text: "No earnings data available"
        horizontalAlignment: Text.AlignHCenter
        topPadding: 20
        bottomPadding: 20
        font.pixelSize: Theme.bodyPixelSize
        color: Theme.secondaryText
        opacity: 0.7
    }

    RowLayout {
        objectName: "earningsFigures"
        visible: view.presenter.hasEarnings
        spacing: 24
        Figure {
            objectName: "thisMonthFigure"
            label: "This Month"
            value: view.presenter.thisMonthText
            weight: Font.DemiBold
        }
        Figure {
            objectName: "lastMonthFigure"
            label: "Last Month"
            value: view.presenter.lastMonthText
        }
        Figure {
            objectName: "pendingFigure"
            label: "Pending"
            value: view.presenter.pendingText
            valueColor: Theme.systemOrange
        }
    }

    ColumnLayout {
        objectName: "earningsChartBlock"
        Layout.fillWidth: true
        visible: view.presenter.hasEarnings && view.presenter.hasChart
        spacing: 4
        Label {
            text: "Monthly Earnings"
            font.pixelSize: Theme.bodyPixelSize - 2
            color: Theme.secondaryText
        }
        EarningsChartItem {
            objectName: "earningsChart"
            Layout.fillWidth: true
            implicitHeight: 200
            presenter: view.presenter
            textColor: Theme.secondaryText
            Accessible.role: Accessible.Chart
            Accessible.name: "Monthly Earnings"
        }
    }

    component Figure: ColumnLayout {
        id: figure
        required property string label
        required property string value
        property int weight: Font.Normal
        property color valueColor: palette.text
        spacing: 2
        Label {
            text: figure.label
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
        Label {
            objectName: "figureValue"
            text: figure.value
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: figure.weight
            font.family: "monospace"
            color: figure.valueColor
        }
    }
}

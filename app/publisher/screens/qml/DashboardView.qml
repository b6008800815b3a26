pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The Publisher tab's Earnings section, the creator dashboard: the summary
// cards, the Sales / Earnings / Payouts switch over the chosen view, Report
// Infringement and Refresh. The figures load the first time the screen comes
// on screen; the tab makes a new screen each time the section is chosen.
Item {
    id: view
    objectName: "dashboardView"
    // The application's publisher store and back-end bridge.
    required property QtObject publisherStore
    required property QtObject backend
    readonly property DashboardPresenter presenter: p

    DashboardPresenter {
        id: p
        store: view.publisherStore
        backend: view.backend
    }

    ScrollView {
        id: scroll
        objectName: "dashboardScroll"
        // On screen: visible in a window that shows.
        readonly property bool shown: scroll.visible && scroll.Window.window !== null
                                      && scroll.Window.window.visible
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        onShownChanged: if (scroll.shown) p.appeared()
        Component.onCompleted: if (scroll.shown) p.appeared()

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16

            RowLayout {
                objectName: "summaryCards"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 16
                visible: p.cardsState !== DashboardPresenter.None
                spacing: 12
                Repeater {
                    model: p.cards
                    delegate: DashboardCard {
                        required property int index
                        objectName: "summaryCard_" + index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                    }
                }
            }
            Divider {}

            RowLayout {
                objectName: "subSectionSwitch"
                Layout.alignment: Qt.AlignHCenter
                spacing: 0
                ButtonGroup { id: switchGroup; exclusive: true }
                Repeater {
                    model: p.subSections
                    delegate: Button {
                        id: segment
                        required property string modelData
                        objectName: "segment_" + segment.modelData
                        text: segment.modelData
                        checkable: true
                        checked: p.dashboardSubSection === segment.modelData
                        ButtonGroup.group: switchGroup
                        Accessible.name: segment.modelData
                        ToolTip.visible: hovered
                        ToolTip.text: "Switch between Sales, Earnings, and Payouts views"
                        onClicked: p.dashboardSubSection = segment.modelData
                    }
                }
            }

            DashboardSalesView {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: p.dashboardSubSection === "Sales"
                presenter: p
            }
            DashboardEarningsView {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: p.dashboardSubSection === "Earnings"
                presenter: p
            }
            DashboardPayoutsView {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: p.dashboardSubSection === "Payouts"
                presenter: p
            }
            Divider {}

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                Button {
                    id: reportButton
                    objectName: "reportInfringement"
                    text: "Report Infringement"
                    contentItem: RowLayout {
                        spacing: 6
                        StudioIcon {
                            symbol: "exclamationmark.shield"
                            color: reportButton.palette.buttonText
                            size: 14
                            implicitWidth: 14
                            implicitHeight: 14
                        }
                        Text {
                            text: reportButton.text
                            font: reportButton.font
                            color: reportButton.palette.buttonText
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: "File a DMCA infringement report"
                    onClicked: p.showDMCASheet = true
                }
                Item { Layout.fillWidth: true }
                Button {
                    id: refreshButton
                    objectName: "refreshDashboard"
                    text: "Refresh"
                    enabled: !p.dashboardLoading
                    contentItem: RowLayout {
                        spacing: 6
                        StudioIcon {
                            symbol: "arrow.clockwise"
                            color: refreshButton.palette.buttonText
                            size: 14
                            implicitWidth: 14
                            implicitHeight: 14
                        }
                        Text {
                            text: refreshButton.text
                            font: refreshButton.font
                            color: refreshButton.palette.buttonText
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: "Refresh dashboard data"
                    onClicked: p.refresh()
                }
            }
        }
    }

    // A new sheet for each opening, so it always opens empty (a Repeater:
    // 6.4's Loader cannot make a component bound to this file).
    Repeater {
        model: p.showDMCASheet ? 1 : 0
        delegate: Item {
            objectName: "dmcaSheetPlace"
            DMCAReportSheet {
                onSubmit: (trackId, reason, claimantName, claimantEmail) =>
                    p.submitInfringementReport(trackId, reason, claimantName, claimantEmail)
                onClosed: p.showDMCASheet = false
                Component.onCompleted: open()
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        implicitHeight: 1
        color: Theme.secondaryText
        opacity: 0.3
    }
}

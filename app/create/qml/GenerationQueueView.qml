pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The generation queue inside the Create tab: the title, the queue's summary
// and its two actions, then the Active, Pending and Finished sections side by
// side or stacked by width. Everything it shows comes from its presenter over
// the queue; it changes the queue only by stopping it, removing a waiting
// job and clearing finished jobs.
Rectangle {
    id: panel
    objectName: "generationQueueView"

    required property QtObject generationQueue
    property real availableWidth: width

    readonly property QueuePanelPresenter p: presenter

    implicitWidth: panel.availableWidth
    implicitHeight: stack.implicitHeight + 32
    radius: 12
    color: Qt.rgba(presenter.blue.r, presenter.blue.g, presenter.blue.b, 0.08)

    QueuePanelPresenter {
        id: presenter
        generationQueue: panel.generationQueue
        availableWidth: panel.availableWidth
    }

    ColumnLayout {
        id: stack
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 16

        // One row from 900 points, a stack below; the summary only when it has text.
        GridLayout {
            id: header
            objectName: "queueHeader"
            Layout.fillWidth: true
            columns: presenter.regularHeader ? 4 : 1
            columnSpacing: 12
            rowSpacing: 8

            RowLayout {
                objectName: "queueTitleGroup"
                spacing: 8
                StudioIcon {
                    symbol: "list.bullet.rectangle.portrait"
                    size: 16
                    color: presenter.blue
                    Layout.preferredWidth: 16
                    Layout.preferredHeight: 16
                }
                Text {
                    objectName: "queueTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: qsTr("Generation Queue")
                    color: StudioTokens.text
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
            }
            Item {
                visible: presenter.regularHeader
                Layout.fillWidth: true
            }
            Text {
                objectName: "queueSummary"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: presenter.summaryText !== ""
                text: presenter.summaryText
                color: StudioTokens.dim
                font.pixelSize: 10
            }
            RowLayout {
                objectName: "queueActions"
                visible: presenter.showCancelAll || presenter.showClearFinished
                spacing: 8
                Button {
                    objectName: "cancelAllButton"
                    visible: presenter.showCancelAll
                    text: qsTr("Cancel All")
                    Accessible.name: text
                    font.pixelSize: 11
                    padding: 4
                    leftPadding: 10
                    rightPadding: 10
                    palette.buttonText: presenter.red
                    onClicked: presenter.cancelAll()
                }
                Button {
                    objectName: "clearFinishedButton"
                    visible: presenter.showClearFinished
                    text: qsTr("Clear Finished")
                    Accessible.name: text
                    font.pixelSize: 11
                    padding: 4
                    leftPadding: 10
                    rightPadding: 10
                    onClicked: presenter.clearFinished()
                }
            }
        }

        // At most three cells: one flexible column below 980 points, else
        // as many cells of 320 to 480 points as fit.
        GridLayout {
            id: sections
            objectName: "queueSections"
            visible: presenter.hasActiveJob || presenter.showPending || presenter.showFinished
            Layout.fillWidth: true
            columns: presenter.sectionColumnCount
            columnSpacing: 12
            rowSpacing: 12

            QueueSectionCard {
                objectName: "activeSection"
                visible: presenter.hasActiveJob
                title: qsTr("Active")
                systemImage: "bolt.horizontal.circle"
                caption: qsTr("Now generating")
                Layout.preferredWidth: presenter.sectionCellWidth
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft

                ActiveJobCard {
                    Layout.fillWidth: true
                    label: presenter.activeLabel
                    title: presenter.activeTitle
                    message: presenter.activeMessage
                    generating: presenter.activeIsGenerating
                    progress: presenter.activeProgress
                    percent: presenter.activePercent
                    tint: presenter.activeBadgeColor
                    cancelTint: presenter.red
                    onCancel: presenter.cancelAll()
                }
            }
            QueueSectionCard {
                objectName: "pendingSection"
                visible: presenter.showPending
                title: qsTr("Pending")
                systemImage: "clock"
                caption: presenter.pendingCaption
                Layout.preferredWidth: presenter.sectionCellWidth
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft

                SectionRows {
                    id: pendingList
                    objectName: "pendingList"
                    model: presenter.pendingJobs
                    spacing: 8
                    delegate: PendingJobRow {
                        id: pendingRow
                        width: pendingList.width
                        removeTint: presenter.red
                        onRemove: presenter.removeJob(pendingRow.jobId)
                    }
                }
            }
            QueueSectionCard {
                objectName: "finishedSection"
                visible: presenter.showFinished
                title: qsTr("Finished")
                systemImage: "checkmark.circle"
                caption: presenter.finishedCaption
                Layout.preferredWidth: presenter.sectionCellWidth
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft

                SectionRows {
                    id: finishedList
                    objectName: "finishedList"
                    model: presenter.finishedJobs
                    spacing: 6
                    delegate: FinishedJobRow {
                        id: finishedRow
                        width: finishedList.width
                        onCopyRequested: presenter.copyError(finishedRow.jobId)
                    }
                }
            }
        }
    }

    // A section's rows, made only as they come into view: a long list
    // scrolls within the card instead of growing the workspace without end.
    component SectionRows: ListView {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, 360)
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A job that has completed, failed or been cancelled: its status symbol,
// badge and title, then for a failure a one-line red message that opens the
// whole error in a popover, or for a cancellation "Cancelled".
Rectangle {
    id: row
    required property string jobId
    required property string displayLabel
    required property string title
    required property string failureMessage
    required property string detail
    required property string statusSymbol
    required property color statusColor
    required property color badgeColor
    // "Copy Error": the panel puts the job's message on the clipboard.
    signal copyRequested()
    // The row's own view state: the error popover is open.
    property bool showErrorDetail: false

    objectName: "finishedRow-" + row.displayLabel
    implicitHeight: layout.implicitHeight + 4
    color: "transparent"

    onShowErrorDetailChanged: {
        if (row.showErrorDetail) popover.open(); else popover.close()
    }

    RowLayout {
        id: layout
        x: 8
        y: 2
        width: row.width - 16
        spacing: 8
        StudioIcon {
            objectName: "statusSymbol"
            visible: row.statusSymbol !== ""
            symbol: row.statusSymbol
            color: row.statusColor
            size: 11
            Layout.preferredWidth: 11
            Layout.preferredHeight: 11
        }
        VariantBadge { letter: row.displayLabel; color: row.badgeColor }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: row.title
            color: StudioTokens.text
            font.pixelSize: 10
        }
        ToolButton {
            id: errorButton
            objectName: "errorButton"
            visible: row.detail === "failure"
            flat: true
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            implicitHeight: 20
            leftPadding: 2
            rightPadding: 2
            Accessible.name: row.failureMessage
            Accessible.description: qsTr("Click to view full error and copy")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Click to view full error and copy")
            onClicked: row.showErrorDetail = true
            contentItem: RowLayout {
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: row.failureMessage
                    color: row.statusColor
                    font.pixelSize: 9
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                StudioIcon {
                    symbol: "doc.on.doc"
                    size: 10
                    color: Qt.rgba(row.statusColor.r, row.statusColor.g, row.statusColor.b, 0.6)
                    Layout.preferredWidth: 10
                    Layout.preferredHeight: 10
                }
            }
            background: Item {}
        }
        Text {
            objectName: "cancelledText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: row.detail === "cancelled"
            text: qsTr("Cancelled")
            color: row.statusColor
            font.pixelSize: 9
        }
        Item { Layout.fillWidth: true; implicitHeight: 22 }
    }

    // The whole failure, selectable, with its copy; closing it in any way
    // clears the row's flag.
    Popup {
        id: popover
        objectName: "errorPopover-" + row.displayLabel
        parent: errorButton
        y: errorButton.height + 4
        width: Math.max(300, implicitWidth)
        padding: 16
        margins: 8
        // Focus when open, so Escape reaches it.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: row.showErrorDetail = false
        background: Rectangle {
            radius: 10
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }

        ColumnLayout {
            spacing: 12
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: qsTr("Generation Error")
                color: StudioTokens.text
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            TextEdit {
                id: fullMessage
                objectName: "errorMessage"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.preferredWidth: Math.min(400, fullMessage.implicitWidth)
                Layout.maximumWidth: 400
                text: row.failureMessage
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: StudioTokens.text
                selectionColor: StudioTokens.purple
                font.pixelSize: 13
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "copyErrorButton"
                    text: qsTr("Copy Error")
                    Accessible.name: text
                    highlighted: true
                    onClicked: row.copyRequested()
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "dismissErrorButton"
                    text: qsTr("Dismiss")
                    Accessible.name: text
                    onClicked: row.showErrorDetail = false
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The review of library tracks against their published copies: the pairs
// whose metadata differ, field by field, the direction, and the run over the
// ticked pairs. Each showing starts afresh; only Cancel or Escape closes it,
// and a run goes on after it has closed.
Dialog {
    id: sheet
    objectName: "syncReviewSheet"
    required property QtObject publisherStore
    required property QtObject library
    required property QtObject backend
    readonly property SyncReviewPresenter presenter: p

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    width: 650
    height: 500
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: p.present()
    onClosed: p.dismissed()

    SyncReviewPresenter {
        id: p
        publisherStore: sheet.publisherStore
        library: sheet.library
        backend: sheet.backend
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header: symbol, title and count, the direction.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            StudioIcon {
                symbol: "arrow.triangle.2.circlepath"
                color: Theme.systemBlue
                size: 22
                implicitWidth: 22
                implicitHeight: 22
            }
            ColumnLayout {
                spacing: 2
                Label {
                    objectName: "syncReviewTitle"
                    text: "Sync Review"
                    font.pixelSize: Theme.headlinePixelSize
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
                Label {
                    objectName: "syncReviewCount"
                    text: p.headerText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.secondaryText
                }
            }
            Item { Layout.fillWidth: true }
            // The direction: a segmented row of two buttons.
            Row {
                objectName: "syncDirection"
                Accessible.role: Accessible.PageTabList
                Accessible.name: "Sync direction"
                Accessible.description: p.directionValue
                DirectionButton {
                    objectName: "syncDirectionPush"
                    text: "Push to Server"
                    symbol: "arrow.up.circle"
                    index: 0
                }
                DirectionButton {
                    objectName: "syncDirectionPull"
                    text: "Pull to Local"
                    symbol: "arrow.down.circle"
                    index: 1
                }
            }
        }
        Divider {}

        // Body: everything in sync, or the pairs.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "syncEverythingInSync"
                anchors.centerIn: parent
                visible: p.itemCount === 0
                spacing: 12
                StudioIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "checkmark.circle.fill"
                    color: Theme.systemGreen
                    size: 48
                    implicitWidth: 48
                    implicitHeight: 48
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Everything is in sync!"
                    font.pixelSize: Theme.title3PixelSize
                }
            }

            ListView {
                id: list
                objectName: "syncList"
                anchors.fill: parent
                anchors.margins: 8
                visible: p.itemCount > 0
                clip: true
                model: p.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property bool isItem
                    required property string itemId
                    required property string title
                    required property string fieldCount
                    required property bool selected
                    required property string tickName
                    required property string fieldLabel
                    required property string localText
                    required property string serverText
                    required property int band
                    width: list.width
                    implicitHeight: row.isItem ? itemLine.implicitHeight + 12
                                               : diffLine.implicitHeight + 6
                    color: row.band % 2 === 1 ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"

                    RowLayout {
                        id: itemLine
                        visible: row.isItem
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 6
                        CheckBox {
                            objectName: "syncTick-" + row.itemId
                            checked: row.selected
                            Accessible.name: row.tickName
                            onToggled: p.setSelected(row.itemId, checked)
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.title
                            font.pixelSize: Theme.headlinePixelSize
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Label {
                            text: row.fieldCount
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                        }
                    }

                    RowLayout {
                        id: diffLine
                        visible: !row.isItem
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 8 + 28
                        anchors.rightMargin: 8
                        spacing: 12
                        Label {
                            Layout.preferredWidth: 60
                            horizontalAlignment: Text.AlignRight
                            text: row.fieldLabel
                            font.pixelSize: Theme.captionPixelSize
                            font.weight: Font.Medium
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            ValueLine { caption: "Local:"; value: row.localText }
                            ValueLine { caption: "Server:"; value: row.serverText }
                        }
                    }
                }
            }
        }
        Divider {}

        // Footer: Cancel, Select All, the last run's count, the run.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            Button {
                objectName: "syncCancel"
                text: "Cancel"
                Accessible.name: "Cancel"
                onClicked: sheet.close()
            }
            Button {
                objectName: "syncSelectAll"
                text: "Select All"
                Accessible.name: "Select All"
                font.pixelSize: Theme.captionPixelSize
                ToolTip.visible: hovered
                ToolTip.text: "Select all tracks for sync"
                onClicked: p.selectAll()
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                objectName: "syncResult"
                visible: p.hasResult
                spacing: 4
                StudioIcon {
                    symbol: "checkmark.circle.fill"
                    color: Theme.systemGreen
                    size: 12
                    implicitWidth: 12
                    implicitHeight: 12
                }
                Label {
                    objectName: "syncResultText"
                    text: p.resultText
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.systemGreen
                }
            }
            SymbolButton {
                objectName: "syncRun"
                highlighted: true
                enabled: p.canRun
                busy: p.isSyncing
                text: p.runText
                symbol: p.runSymbol
                Accessible.name: p.isSyncing ? "Syncing" : p.runText
                onClicked: p.run()
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.secondaryText
        opacity: 0.3
    }

    component ValueLine: RowLayout {
        id: valueLine
        required property string caption
        required property string value
        spacing: 4
        Label {
            text: valueLine.caption
            font.pixelSize: Theme.caption2PixelSize
            color: Theme.secondaryText
            opacity: 0.7
        }
        Label {
            Layout.fillWidth: true
            text: valueLine.value
            font.pixelSize: Theme.captionPixelSize
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    // A button with a symbol before its text, or a spinner alone while busy.
    component SymbolButton: Button {
        id: button
        property string symbol
        property bool busy: false
        implicitWidth: implicitContentWidth + leftPadding + rightPadding + 8
        contentItem: RowLayout {
            spacing: 6
            BusyIndicator {
                visible: button.busy
                running: button.busy
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
            }
            StudioIcon {
                visible: !button.busy
                symbol: button.symbol
                size: 13
                implicitWidth: 13
                implicitHeight: 13
                color: button.palette.buttonText
                opacity: button.enabled ? 1 : 0.4
            }
            Label {
                visible: !button.busy
                text: button.text
                font: button.font
                color: button.palette.buttonText
                opacity: button.enabled ? 1 : 0.4
            }
        }
    }

    component DirectionButton: SymbolButton {
        id: segment
        required property int index
        width: 140
        checkable: true
        checked: p.direction === segment.index
        highlighted: segment.checked
        font.pixelSize: Theme.captionPixelSize
        Accessible.name: segment.text
        onClicked: p.direction = segment.index
    }
}

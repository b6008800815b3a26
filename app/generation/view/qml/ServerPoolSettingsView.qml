pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Generation.View

// The "Server Pool" settings pane: the routing strategy, one row per
// self-hosted server, "Check All" and "Add Server", the pool's status line
// and the one-time import of the older single-server setting. Every decision
// and text is the presenter's; the pane only lays out and binds.
ScrollView {
    id: page
    objectName: "serverPoolView"
    clip: true
    contentWidth: availableWidth
    contentHeight: content.implicitHeight + 40
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    // The application's ServerPoolManager and AI provider settings.
    required property QtObject pool
    required property QtObject settings

    readonly property color blue: "#4DA3FF"
    readonly property color orange: StudioTokens.warn

    ServerPoolSettingsPresenter {
        id: p
        pool: page.pool
        settings: page.settings
        onChanged: page.followSheet()
    }

    function followSheet() {
        if (p.sheetShown && !editSheet.visible) editSheet.open()
        else if (!p.sheetShown && editSheet.visible) editSheet.close()
    }

    component Spinner: StudioIcon {
        id: spinner
        symbol: "arrow.clockwise"
        size: 10
        implicitWidth: 10
        implicitHeight: 10
        Accessible.role: Accessible.Animation
        Accessible.name: "In progress"
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    component Caption: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }
    component SectionTitle: Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
        font.pixelSize: 13
        font.weight: Font.Medium
        color: StudioTokens.text
    }
    component IconButton: Button {
        id: ib
        required property string symbol
        property bool busy: false
        implicitHeight: 28
        contentItem: RowLayout {
            spacing: 4
            Spinner { objectName: ib.objectName + "Spinner"; visible: ib.busy; color: StudioTokens.text; Layout.alignment: Qt.AlignVCenter }
            StudioIcon {
                objectName: ib.objectName + "Symbol"
                visible: !ib.busy
                symbol: ib.symbol
                size: 12; width: 12; height: 12
                Layout.alignment: Qt.AlignVCenter
                color: ib.enabled ? StudioTokens.text : StudioTokens.faint
            }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                text: ib.text
                font: ib.font
                color: ib.enabled ? StudioTokens.text : StudioTokens.faint
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: Math.max(0, page.availableWidth - 40)
        spacing: 20

        // Header.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                Layout.alignment: Qt.AlignHCenter
                text: "Server Pool"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Manage remote ACE-Step servers for distributed generation"
                font.pixelSize: 13
                color: StudioTokens.dim
            }
        }

        Divider {}

        // The older single-server setting, until it was dealt with.
        Rectangle {
            objectName: "migrationNotice"
            visible: p.showsMigrationNotice
            Layout.fillWidth: true
            implicitHeight: notice.implicitHeight + 32
            radius: 8
            color: Qt.rgba(0.98, 0.63, 0.30, 0.10)
            ColumnLayout {
                id: notice
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    StudioIcon { symbol: "arrow.right.circle.fill"; size: 14; width: 14; height: 14; color: page.orange }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                        text: "Legacy Server Detected"
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: StudioTokens.text
                    }
                    Item { Layout.fillWidth: true }
                }
                Caption {
                    Layout.fillWidth: true
                    text: "You have a single remote server configured in the old format. Import it into the server pool to use multi-server features."
                }
                Button {
                    objectName: "importLegacy"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Import Legacy Server"
                    highlighted: true
                    onClicked: p.importLegacyServer()
                }
            }
        }

        // Routing strategy.
        ColumnLayout {
            objectName: "routingSection"
            Layout.fillWidth: true
            spacing: 12
            SectionTitle { text: "Routing Strategy" }
            TabBar {
                id: picker
                objectName: "strategyPicker"
                Layout.fillWidth: true
                spacing: 4
                background: Item {}
                Accessible.name: "Strategy"
                currentIndex: p.strategyIndex
                onCurrentIndexChanged: if (currentIndex !== p.strategyIndex) p.pickStrategy(currentIndex)
                Repeater {
                    model: p.strategyLabels
                    delegate: TabButton {
                        id: segment
                        required property string modelData
                        required property int index
                        objectName: "strategy-" + index
                        text: modelData
                        implicitHeight: 28
                        background: Rectangle {
                            radius: 6
                            color: segment.checked ? Qt.rgba(0.545, 0.361, 0.965, 0.55)
                                 : segment.hovered ? StudioTokens.panelHi : StudioTokens.panel
                            border.width: 1
                            border.color: segment.checked ? StudioTokens.purple : StudioTokens.stroke
                        }
                        contentItem: Text {
                            text: segment.text
                            font.pixelSize: 12
                            font.weight: segment.checked ? Font.DemiBold : Font.Normal
                            color: StudioTokens.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Caption {
                objectName: "strategyDescription"
                Layout.fillWidth: true
                text: p.strategyDescription
            }
        }

        Divider {}

        // Servers.
        ColumnLayout {
            objectName: "serverListSection"
            Layout.fillWidth: true
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                SectionTitle { text: "Servers" }
                Item { Layout.fillWidth: true }
                IconButton {
                    objectName: "checkAll"
                    text: "Check All"
                    symbol: "heart.text.square"
                    busy: p.isCheckingHealth
                    enabled: p.checkAllEnabled
                    onClicked: p.checkAll()
                }
                IconButton {
                    objectName: "addServer"
                    text: "Add Server"
                    symbol: "plus"
                    highlighted: true
                    onClicked: p.beginAdd()
                }
            }

            Rectangle {
                objectName: "emptyState"
                visible: p.showsEmptyState
                Layout.fillWidth: true
                implicitHeight: empty.implicitHeight + 64
                radius: 8
                color: Qt.rgba(0.5, 0.5, 0.5, 0.05)
                ColumnLayout {
                    id: empty
                    anchors.fill: parent
                    anchors.margins: 32
                    spacing: 16
                    StudioIcon {
                        Layout.alignment: Qt.AlignHCenter
                        symbol: "server.rack"
                        size: 32; width: 32; height: 32
                        color: StudioTokens.dim
                    }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                        Layout.alignment: Qt.AlignHCenter
                        text: "No servers configured"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: StudioTokens.dim
                    }
                    Caption {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "Add a remote ACE-Step server for distributed generation, or use ZAR Odozu's free cloud service."
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 12
                        IconButton {
                            objectName: "addCustomServer"
                            text: "Add Custom Server"
                            symbol: "plus"
                            highlighted: true
                            onClicked: p.beginAdd()
                        }
                    }
                    Caption {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: "ZAR Odozu Cloud uses a different API and has its own dedicated stream. Configure it in LLM Settings."
                    }
                    Caption {
                        objectName: "apiKeyPage"
                        visible: p.showsApiKeyPageLine
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 10
                        text: p.apiKeyPageLine
                    }
                }
            }

            Repeater {
                model: p.servers
                delegate: ServerRow {
                    id: delegateRow
                    Layout.fillWidth: true
                    onToggled: on => p.setServerEnabled(delegateRow.serverId, on)
                    onCheckHealthRequested: p.checkHealth(delegateRow.serverId)
                    onEditRequested: p.beginEdit(delegateRow.serverId)
                    onRemoveRequested: p.removeServer(delegateRow.serverId)
                }
            }
        }

        // The pool's one line.
        Rectangle {
            objectName: "statusLine"
            visible: p.showsStatusLine
            Layout.fillWidth: true
            implicitHeight: statusRow.implicitHeight + 24
            radius: 8
            color: Qt.rgba(0.30, 0.64, 1, 0.05)
            RowLayout {
                id: statusRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                StudioIcon { symbol: "chart.bar"; size: 11; width: 11; height: 11; color: page.blue }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: p.statusSummary
                    font.pixelSize: 11
                    color: StudioTokens.dim
                }
            }
        }
    }

    ServerEditSheet {
        id: editSheet
        presenter: p.sheet
        // Closed any other way: Cancel.
        onClosed: if (p.sheetShown) p.sheet.cancel()
    }
}

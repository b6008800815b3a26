pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat

// One agent in the agents pane: its avatar, name and badges, description,
// and its actions. What it shows and offers is the row face's; every action
// goes to the pane's presenter by the agent's id. The row takes no selection.
Item {
    id: row
    required property chatAgent agent
    required property AgentSettingsPresenter presenter

    implicitHeight: Math.max(34, column.implicitHeight) + 8

    AgentSettingsRowFace {
        id: face
        agent: row.agent
        selectedAgentID: row.presenter.selectedAgentID
    }

    // Made the first time it is shown, then kept: most rows show none of the
    // three. Made at once, never a frame late, as a Loader inside a list's
    // row would be.
    component Badge: Item {
        id: badge
        required property bool shown
        required property string label
        required property color tint
        visible: shown
        implicitWidth: made ? made.implicitWidth : 0
        implicitHeight: made ? made.implicitHeight : 0
        property Item made: null
        function make() {
            if (shown && !made) made = badgeFace.createObject(badge) as Item
        }
        onShownChanged: make()
        Component.onCompleted: make()
        Component {
            id: badgeFace
            // The size the row gives the badge, as when the badge was this.
            Rectangle {
                anchors.fill: parent
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 4
                radius: 4
                color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.14)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: badge.label
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: Theme.caption2PixelSize
                    font.weight: Font.DemiBold
                    color: badge.tint
                }
            }
        }
    }

    component SmallButton: Button {
        id: small
        Accessible.name: text
        font.pixelSize: 11
        implicitHeight: 24
        leftPadding: 10
        rightPadding: 10
        topPadding: 2
        bottomPadding: 2
        contentItem: Text {
            text: small.text
            font: small.font
            color: StudioTokens.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 5
            color: small.down ? StudioTokens.clipBase : small.hovered ? StudioTokens.panelHi : StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 12

        AgentAvatarView {
            agent: row.agent
            size: 34
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    objectName: "agentName"
                    text: face.name
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    elide: Text.ElideRight
                    Layout.maximumWidth: Math.max(60, column.width - 160)
                    font.pixelSize: Theme.bodyPixelSize
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                Badge { objectName: "builtInBadge"; shown: face.showsBuiltInBadge; label: "Built-in"; tint: face.accentColor }
                Badge { objectName: "activeBadge"; shown: face.showsActiveBadge; label: "Active"; tint: Theme.systemGreen }
                Badge { objectName: "tarvixBadge"; shown: face.showsTarvixBadge; label: "Tarvix"; tint: Theme.systemBlue }
                Item { Layout.fillWidth: true }
            }
            Text {
                objectName: "agentSummary"
                text: face.summaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: Theme.captionPixelSize + 1
                color: Theme.secondaryText
            }
        }
        SmallButton {
            objectName: "useButton"
            visible: face.showsUse
            text: "Use"
            onClicked: row.presenter.useAgent(face.agentID)
        }
        SmallButton {
            objectName: "editButton"
            text: "Edit"
            onClicked: row.presenter.editAgent(face.agentID)
        }
        AbstractButton {
            id: menuButton
            objectName: "actionsButton"
            implicitWidth: 24
            implicitHeight: 24
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: "Actions for " + face.name
            contentItem: StudioIcon {
                symbol: "ellipsis.circle"
                size: 16
                width: 16
                height: 16
                color: menuButton.hovered ? StudioTokens.text : StudioTokens.dim
            }
            // Under the button, its right edge on the button's.
            onClicked: {
                const menu = actionsMenu.createObject(row) as Menu
                menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
            }
        }
    }

    component ActionItem: MenuItem {
        id: action
        required property string symbolName
        property color tint: StudioTokens.text
        Accessible.name: text
        height: visible ? implicitHeight : 0
        contentItem: RowLayout {
            spacing: 8
            StudioIcon {
                symbol: action.symbolName
                size: 14
                width: 14
                height: 14
                color: action.tint
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                text: action.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font: action.font
                color: action.tint
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    // Made each time the menu opens and gone when it closes: a list of many
    // agents keeps only its rows' own items alive.
    Component {
        id: actionsMenu
        Menu {
            id: actions
            onClosed: actions.destroy()
            objectName: "actionsMenu"
            ActionItem {
                objectName: "duplicateItem"
                text: "Duplicate"
                symbolName: "doc.on.doc"
                onTriggered: row.presenter.duplicateAgent(face.agentID)
            }
            ActionItem {
                objectName: "registerItem"
                visible: face.offersRegister
                text: face.registerTitle
                symbolName: "cloud.badge.plus"
                onTriggered: row.presenter.registerInTarvix(face.agentID)
            }
            ActionItem {
                objectName: "resetItem"
                visible: face.offersReset
                text: "Reset to Default"
                symbolName: "arrow.counterclockwise"
                onTriggered: row.presenter.resetToDefault(face.agentID)
            }
            MenuSeparator {
                // Sized from the condition, not from `visible`: that reads false while the
                // menu is closed, and the entries below stay where that height put them.
                readonly property bool wanted: face.offersDelete
                visible: wanted
                height: wanted ? implicitHeight : 0
                contentItem: Rectangle {
                    implicitHeight: 1
                    color: StudioTokens.stroke
                }
            }
            ActionItem {
                objectName: "deleteItem"
                visible: face.offersDelete
                text: "Delete"
                symbolName: "trash"
                tint: Theme.systemRed
                onTriggered: row.presenter.requestDelete(face.agentID)
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// One agent in the agents pane: its avatar, name and badges, description,
// and its actions. What it shows and offers is the row face's; every action
// goes to the pane's presenter by the agent's id. The row takes no selection.
Item {
    id: row
    required property chatAgent agent
    required property AgentSettingsPresenter presenter

    implicitHeight: bodyHeight + 8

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
        implicitWidth: made ? Math.ceil(made.implicitWidth) : 0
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

    // A row's buttons are drawn by the row, not by a style: a Control per
    // button would make each of many rows pay for what it never shows.
    component RowButton: Rectangle {
        id: button
        signal clicked()
        readonly property bool hovered: pointer.containsMouse
        readonly property bool down: pointer.pressed
        color: "transparent"
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.focusable: true
        Accessible.onPressAction: button.clicked()
        Keys.onSpacePressed: (event) => { if (!event.isAutoRepeat) button.clicked() }
        MouseArea {
            id: pointer
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }

    component SmallButton: RowButton {
        id: small
        required property string text
        Accessible.name: text
        implicitWidth: Math.ceil(label.implicitWidth) + 20
        implicitHeight: 24
        radius: 5
        color: small.down ? StudioTokens.clipBase : small.hovered ? StudioTokens.panelHi : StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke
        Text {
            id: label
            x: 10
            y: 2
            width: small.width - 20
            height: small.height - 4
            text: small.text
            font.pixelSize: 11
            color: StudioTokens.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // Placed by hand rather than by layouts: its geometry is fixed, and the
    // layouts of every row were a good part of what an opening of a long
    // list made. Each part stands centred on the row's body, on whole pixels
    // and whole widths as a layout would put it.
    readonly property real bodyHeight: Math.max(34, column.height)

    AgentAvatarView {
        agent: row.agent
        size: 34
        y: 4 + Math.round((row.bodyHeight - height) / 2)
    }
    Item {
        id: column
        x: 46
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        width: (useButton.visible ? useButton.x : editButton.x) - 12 - x
        height: heading.height + 4 + summary.implicitHeight
        Row {
            id: heading
            spacing: 8
            Text {
                objectName: "agentName"
                y: Math.round((heading.height - height) / 2)
                width: Math.ceil(Math.min(implicitWidth, Math.max(60, column.width - 160)))
                text: face.name
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                elide: Text.ElideRight
                font.pixelSize: Theme.bodyPixelSize
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Badge { y: Math.round((heading.height - height) / 2); objectName: "builtInBadge"; shown: face.showsBuiltInBadge; label: "Built-in"; tint: face.accentColor }
            Badge { y: Math.round((heading.height - height) / 2); objectName: "activeBadge"; shown: face.showsActiveBadge; label: "Active"; tint: Theme.systemGreen }
            Badge { y: Math.round((heading.height - height) / 2); objectName: "tarvixBadge"; shown: face.showsTarvixBadge; label: "Tarvix"; tint: Theme.systemBlue }
        }
        Text {
            id: summary
            objectName: "agentSummary"
            y: heading.height + 4
            width: column.width
            text: face.summaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Theme.captionPixelSize + 1
            color: Theme.secondaryText
        }
    }
    SmallButton {
        id: useButton
        objectName: "useButton"
        x: editButton.x - 12 - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        visible: face.showsUse
        text: "Use"
        onClicked: row.presenter.useAgent(face.agentID)
    }
    SmallButton {
        id: editButton
        objectName: "editButton"
        x: menuButton.x - 12 - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        text: "Edit"
        onClicked: row.presenter.editAgent(face.agentID)
    }
    RowButton {
        id: menuButton
        objectName: "actionsButton"
        x: row.width - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        implicitWidth: 24
        implicitHeight: 24
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: "Actions for " + face.name
        StudioIcon {
            anchors.fill: parent
            symbol: "ellipsis.circle"
            size: 16
            color: menuButton.hovered ? StudioTokens.text : StudioTokens.dim
        }
        // Under the button, its right edge on the button's.
        onClicked: {
            const menu = actionsMenu.createObject(row) as Menu
            menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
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

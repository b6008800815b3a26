pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// One agent in the agents pane, the list's delegate: its avatar, name and
// badges, description, and its actions, inset by 10 on each side, under the
// separator from the row above. What it shows and offers is the row face's;
// every action goes to the pane's presenter by the agent's id. The row takes
// no selection.
Item {
    id: row
    required property chatAgent agent
    required property int index
    required property AgentSettingsPresenter presenter

    // The separator's pixel above the row's own height.
    implicitHeight: bodyHeight + 9

    // The badges, each made the first time it is shown, then kept and placed
    // in its order after the name: most rows show none of the three. Made at
    // once, never a frame late, as a Loader inside a list's row would be.
    readonly property int badgesShown: (face.showsBuiltInBadge ? 1 : 0)
        | (face.showsActiveBadge ? 2 : 0) | (face.showsTarvixBadge ? 4 : 0)
    property var madeBadges: [null, null, null]
    function makeBadges() {
        const made = madeBadges
        for (let kind = 0; kind < 3; ++kind) {
            if (!(badgesShown & (1 << kind)) || made[kind]) continue
            made[kind] = badgeFace.createObject(heading, { kind: kind }) as Item
            // The heading places its children in their order: the badges after
            // this one go back to the end, after it.
            for (let later = kind + 1; later < 3; ++later)
                if (made[later]) {
                    made[later].parent = null
                    made[later].parent = heading
                }
        }
        madeBadges = made
    }
    onBadgesShownChanged: makeBadges()
    Component.onCompleted: {
        makeBadges()
        wearFace()
    }
    // A badge is one picture of its frame and label (`AgentRowBadge`), its
    // label named to assistive technology by an item where its Text stood.
    Component {
        id: badgeFace
        AgentRowBadge {
            id: badge
            required property int kind
            objectName: kind === 0 ? "builtInBadge" : kind === 1 ? "activeBadge" : "tarvixBadge"
            visible: (row.badgesShown & (1 << kind)) !== 0
            y: Math.round((heading.height - height) / 2)
            label: kind === 0 ? "Built-in" : kind === 1 ? "Active" : "Tarvix"
            pixelSize: Theme.caption2PixelSize
            tint: kind === 0 ? face.accentColor : kind === 1 ? Theme.systemGreen : Theme.systemBlue
            // The list's panel, which the row stands on.
            backdrop: StudioTokens.panel
            Item {
                objectName: "badgeLabel"
                x: badge.labelRect.x
                y: badge.labelRect.y
                width: badge.labelRect.width
                height: badge.labelRect.height
                Accessible.role: Accessible.StaticText
                Accessible.name: badge.label
            }
        }
    }

    // A row's buttons are drawn by the row, not by a style: a Control per
    // button would make each of many rows pay for what it never shows. How
    // they look, frames, labels and the actions symbol, is one picture under
    // them (`looks`); each button is its pointer area.
    component RowButton: MouseArea {
        id: button
        // Pressed by the pointer, a key or assistive technology.
        signal activated()
        hoverEnabled: true
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.onPressAction: button.activated()
        onClicked: button.activated()
    }

    // Space presses the button that has the focus: one handler on the row
    // for its three buttons, each of which leaves the key to it.
    Keys.onSpacePressed: (event) => {
        if (useButton.activeFocus) {
            if (!event.isAutoRepeat) useButton.activated()
        } else if (editButton.activeFocus) {
            if (!event.isAutoRepeat) editButton.activated()
        } else if (menuButton.activeFocus) {
            if (!event.isAutoRepeat) menuButton.activated()
        } else {
            event.accepted = false
        }
    }

    // Placed by hand rather than by layouts: its geometry is fixed, and the
    // layouts of every row were a good part of what an opening of a long
    // list made. Each part stands centred on the row's body, on whole pixels
    // and whole widths as a layout would put it.
    readonly property real bodyHeight: Math.max(34, textHeight)

    // The avatar as AgentAvatarView draws it at 34, read from the face: a
    // view of its own in each row copied the whole agent for each of its
    // reads, and made three items where the tile's picture is one. The
    // assistant's face is made only for the producer, the first time the row
    // shows it, then kept.
    property Item assistantFace: null
    function wearFace() {
        if (face.producer && !assistantFace)
            assistantFace = assistantFaceMaker.createObject(row) as Item
        if (assistantFace) assistantFace.visible = face.producer
    }
    Component {
        id: assistantFaceMaker
        VantorelAvatarView {
            objectName: "producerAvatar"
            x: tile.x
            y: tile.y
            size: 34
        }
    }
    AgentRowTile {
        id: tile
        objectName: "agentTile"
        visible: !face.producer
        x: 10
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        width: 34
        height: 34
        accent: face.accentColor
        symbol: face.symbol
        // The list's panel, which the row stands on.
        backdrop: StudioTokens.panel
    }
    // The name with its badges over the description, placed on the row
    // itself: an item around the two was one more for each row to make.
    readonly property real textWidth: (useButton.visible ? useButton.x : editButton.x) - 12 - 56
    // The description's height, not its implicit one: asking a wrapped
    // text for its implicit size lays it out a second time, unwrapped.
    readonly property real textHeight: heading.height + 4 + summary.height
    readonly property real textTop: 4 + Math.round((bodyHeight - textHeight) / 2)
    // The name's widest, on the row: a property of the name's own would give
    // every row's name a type of its own to make.
    readonly property real nameWidest: Math.max(60, textWidth - 160)
    Row {
        id: heading
        x: 56
        y: row.textTop
        spacing: 8
        Text {
            objectName: "agentName"
            y: Math.round((heading.height - height) / 2)
            width: Math.ceil(Math.min(implicitWidth, row.nameWidest))
            text: face.name
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            // Elided only when too long: an elided text that is asked its
            // own width lays out twice, once unelided to know it.
            elide: implicitWidth > row.nameWidest ? Text.ElideRight : Text.ElideNone
            font.pixelSize: Theme.bodyPixelSize
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
    }
    Text {
        id: summary
        objectName: "agentSummary"
        x: 56
        y: row.textTop + heading.height + 4
        width: row.textWidth
        text: face.summaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: Theme.captionPixelSize + 1
        color: Theme.secondaryText
    }
    AgentRowButtons {
        id: looks
        x: useButton.visible ? useButton.x : editButton.x
        y: editButton.y
        useLabel: useButton.visible ? "Use" : ""
        editLabel: "Edit"
        useLook: useButton.pressed ? AgentRowButtons.Down
               : useButton.containsMouse ? AgentRowButtons.Hovered : AgentRowButtons.Resting
        editLook: editButton.pressed ? AgentRowButtons.Down
                : editButton.containsMouse ? AgentRowButtons.Hovered : AgentRowButtons.Resting
        actionsHovered: menuButton.containsMouse
    }
    RowButton {
        id: useButton
        objectName: "useButton"
        x: editButton.x - 12 - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        width: looks.useWidth
        height: 24
        visible: face.showsUse
        Accessible.name: "Use"
        onActivated: row.presenter.useAgent(face.agentID)
    }
    RowButton {
        id: editButton
        objectName: "editButton"
        x: menuButton.x - 12 - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        width: looks.editWidth
        height: 24
        Accessible.name: "Edit"
        onActivated: row.presenter.editAgent(face.agentID)
    }
    RowButton {
        id: menuButton
        objectName: "actionsButton"
        x: row.width - 10 - width
        y: 4 + Math.round((row.bodyHeight - height) / 2)
        implicitWidth: 24
        implicitHeight: 24
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: "Actions for " + face.name
        // Under the button, its right edge on the button's.
        onActivated: {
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

    Rectangle {
        visible: row.index > 0
        x: 56
        width: row.width - 66
        height: 1
        color: StudioTokens.strokeSoft
    }

    // Declared last: a row's bindings are first evaluated last to first, so
    // the face holds the agent before any part reads it, and no part is
    // evaluated against a blank face first and then again.
    AgentSettingsRowFace {
        id: face
        agent: row.agent
        selectedAgentID: row.presenter.selectedAgentID
        onProducerChanged: row.wearFace()
    }
}

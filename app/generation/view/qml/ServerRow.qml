pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Generation.View

// One configured server: its health dot, name, address, limits and live
// load, with the switch and the three actions. The row changes nothing: each
// action is a signal the pane carries out, and the switch shows the record
// it was given until the pool publishes a changed one.
Rectangle {
    id: row
    objectName: "serverRow-" + row.name

    // The record, as the pool's list model gives it.
    required property string serverId
    required property string name
    required property string url
    required property bool isEnabled
    required property int maxConcurrentJobs
    required property int priority
    required property string healthStatus
    required property int activeJobCount
    required property var lastError
    required property var averageJobDuration

    signal toggled(bool on)
    signal checkHealthRequested()
    signal editRequested()
    signal removeRequested()

    readonly property color blue: "#4DA3FF"
    readonly property color yellow: "#FFD60A"

    implicitHeight: layout.implicitHeight + 24
    radius: 8
    color: Qt.rgba(0.5, 0.5, 0.5, 0.05)

    ServerRowPresenter {
        id: rp
        name: row.name
        url: row.url
        isEnabled: row.isEnabled
        maxConcurrentJobs: row.maxConcurrentJobs
        priority: row.priority
        healthStatus: row.healthStatus
        activeJobCount: row.activeJobCount
        lastError: row.lastError
        averageJobDuration: row.averageJobDuration
        onToggleRequested: on => row.toggled(on)
        onCheckHealthRequested: row.checkHealthRequested()
        onEditRequested: row.editRequested()
        onRemoveRequested: row.removeRequested()
    }

    component SmallLabel: RowLayout {
        id: sl
        required property string symbol
        required property string text
        property color tint: StudioTokens.dim
        spacing: 3
        StudioIcon { symbol: sl.symbol; size: 10; width: 10; height: 10; color: sl.tint }
        Text { Accessible.role: Accessible.StaticText; Accessible.name: text; text: sl.text; font.pixelSize: 10; color: sl.tint }
    }
    component ActionButton: ToolButton {
        id: ab
        required property string symbol
        required property string hint
        // The server it acts on, for a screen reader's name of the button.
        required property string subject
        property color tint: StudioTokens.text
        implicitWidth: 28
        implicitHeight: 26
        flat: true
        Accessible.name: ab.hint + ": " + ab.subject
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: ab.hint
        contentItem: Item {
            StudioIcon { anchors.centerIn: parent; symbol: ab.symbol; size: 14; width: 14; height: 14; color: ab.tint }
        }
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            id: dot
            objectName: "healthDot"
            readonly property string status: rp.healthDot
            readonly property string tooltipText: rp.healthTooltip
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: status === "healthy" ? StudioTokens.good
                 : status === "unhealthy" ? StudioTokens.bad
                 : status === "checking" ? row.yellow : "#8E8E93"
            Accessible.role: Accessible.StaticText
            Accessible.name: dot.tooltipText
            HoverHandler { id: dotHover }
            ToolTip.visible: dotHover.hovered
            ToolTip.text: dot.tooltipText
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                    objectName: "serverName"
                    Layout.maximumWidth: Math.max(40, layout.width - 320)
                    elide: Text.ElideRight
                    text: row.name
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: StudioTokens.text
                }
                Rectangle {
                    objectName: "disabledBadge"
                    visible: rp.showsDisabledBadge
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 2
                    radius: 4
                    color: Qt.rgba(0.98, 0.63, 0.30, 0.15)
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                        id: badgeText
                        anchors.centerIn: parent
                        text: "Disabled"
                        font.pixelSize: 10
                        color: StudioTokens.warn
                    }
                }
            }
            Text { Accessible.role: Accessible.StaticText; Accessible.name: text;
                objectName: "serverUrl"
                Layout.fillWidth: true
                text: row.url
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 11
                color: StudioTokens.dim
            }
            RowLayout {
                spacing: 12
                SmallLabel { objectName: "maxLabel"; symbol: "arrow.triangle.branch"; text: rp.maxText }
                SmallLabel { objectName: "priorityLabel"; symbol: "flag"; text: rp.priorityText }
                SmallLabel { objectName: "activeLabel"; visible: rp.showsActive; symbol: "bolt.fill"; text: rp.activeText; tint: row.blue }
                SmallLabel { objectName: "durationLabel"; visible: rp.showsDuration; symbol: "clock"; text: rp.durationText }
            }
        }

        Switch {
            id: enableSwitch
            objectName: "enableSwitch"
            Layout.alignment: Qt.AlignVCenter
            checked: row.isEnabled
            Accessible.name: "Enable " + row.name
            // The switch shows the record: a flip is reported, and the switch
            // follows the record again until the pool hands in a changed one.
            onToggled: {
                const on = checked
                checked = Qt.binding(() => row.isEnabled)
                rp.toggle(on)
            }
        }
        ActionButton {
            objectName: "checkHealthButton"
            symbol: "heart.text.square"
            hint: "Check health"
            subject: row.name
            onClicked: rp.checkHealth()
        }
        ActionButton {
            objectName: "editButton"
            symbol: "pencil"
            hint: "Edit server"
            subject: row.name
            onClicked: rp.edit()
        }
        ActionButton {
            objectName: "removeButton"
            symbol: "trash"
            hint: "Remove server"
            subject: row.name
            tint: StudioTokens.bad
            onClicked: rp.remove()
        }
    }
}

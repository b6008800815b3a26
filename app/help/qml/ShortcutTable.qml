pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// One row per shortcut: the keys as a chip in a fixed-width column, beside
// the action above its description.
ColumnLayout {
    id: table
    // Parallel lists, one entry per row.
    required property var keys
    required property var actions
    required property var descriptions
    spacing: 10
    Repeater {
        model: table.keys.length
        delegate: RowLayout {
            id: row
            required property int index
            objectName: "shortcutRow_" + table.keys[row.index]
            spacing: 12
            Layout.fillWidth: true
            Item {
                Layout.preferredWidth: Math.round(130 * UiScale.factor)
                Layout.preferredHeight: chip.height
                Layout.alignment: Qt.AlignTop
                Rectangle {
                    id: chip
                    width: chipText.implicitWidth + 12
                    height: chipText.implicitHeight + 6
                    radius: 4
                    color: Theme.systemBlue
                    Label {
                        id: chipText
                        anchors.centerIn: parent
                        text: table.keys[row.index]
                        font.family: "monospace"
                        color: "white"
                    }
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label { text: table.actions[row.index]; wrapMode: Text.Wrap; Layout.fillWidth: true }
                Label {
                    text: table.descriptions[row.index]
                    font.pixelSize: Math.round(Theme.captionPixelSize * UiScale.factor) + 1
                    color: Theme.secondaryText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}

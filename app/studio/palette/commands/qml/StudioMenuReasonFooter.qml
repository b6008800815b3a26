pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette.Commands

// The reasons of a menu's unavailable items, each once, wrapped: plain text
// that cannot be chosen, under a divider.
Column {
    id: footer

    required property var ids
    // The map is read for its value, so the compiled binding keeps it as a
    // dependency and the lines follow every refresh.
    readonly property var lines: {
        const reasons = StudioMenus.reasons
        return reasons ? StudioMenus.footerLines(footer.ids) : []
    }

    objectName: "reasonFooter"
    width: parent ? parent.width : implicitWidth
    visible: lines.length > 0
    topPadding: 4
    bottomPadding: 4

    MenuSeparator { width: footer.width }
    Repeater {
        model: footer.lines
        delegate: Text {
            required property string modelData
            x: 12
            text: modelData
            font.pixelSize: 11
            opacity: 0.6
            color: footer.palette.text
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette

// A small plain button of the keyboard's rail: one symbol, its help and its spoken name.
Button {
    id: button
    required property string symbol
    required property string help
    required property string spoken
    property real iconSize: 9

    padding: 3
    flat: true
    Accessible.name: spoken
    background: Item {}
    contentItem: StudioIcon {
        symbol: button.symbol
        size: button.iconSize
        color: StudioTokens.text
        opacity: button.enabled ? 1 : 0.35
    }
    StudioInlineHelpTip { terse: button.help; teaching: button.help }
}

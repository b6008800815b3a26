import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A bordered button with an icon before its text.
Button {
    id: button
    required property string symbol
    contentItem: RowLayout {
        spacing: 6
        StudioIcon { symbol: button.symbol; color: button.palette.buttonText; size: Math.round(14 * UiScale.factor) }
        Label { text: button.text; color: button.palette.buttonText }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.StemSessions.Views

// "Split into Stems": prominent and purple, disabled while a split runs.
Button {
    id: button

    property string helpId: ""

    text: qsTr("Split into Stems")
    enabled: !StemSeparationRun.isRunning
    highlighted: true
    palette.highlight: Theme.systemPurple
    topPadding: 9
    bottomPadding: 9
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 6
        Item { Layout.fillWidth: true }
        StudioIcon { symbol: "wand.and.rays"; size: 14; color: button.palette.highlightedText }
        Label {
            text: button.text
            color: button.palette.highlightedText
            font.weight: Font.Medium
            Accessible.ignored: true
        }
        Item { Layout.fillWidth: true }
    }
    StudioHelpTip { helpId: button.helpId }
}

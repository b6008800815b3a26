import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The seed card: a field in the user's number format, committed on Return or focus loss, and the
// dice button that clears it.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "seedCard"
    title: qsTr("Seed")
    systemImage: "dice"
    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        TextField {
            id: seedField
            objectName: "seedField"
            text: card.form.p.seedText
            placeholderText: qsTr("Random")
            font.pixelSize: Theme.title2PixelSize
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            Accessible.name: qsTr("Seed value")
            Accessible.description: card.form.p.seedText.length > 0 ? card.form.p.seedText : qsTr("Random")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("A fixed seed produces the same output every time. Leave empty for a random seed each generation.")
            onEditingFinished: {
                card.form.p.commitSeed(text)
                text = Qt.binding(() => card.form.p.seedText)
            }
        }
        Button {
            objectName: "randomSeedButton"
            visible: card.form.p.seedText.length > 0
            flat: true
            Accessible.name: qsTr("Use random seed")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Clear the seed to randomize each generation")
            onClicked: {
                card.form.p.clearSeed()
                seedField.text = Qt.binding(() => card.form.p.seedText)
            }
            contentItem: StudioIcon {
                symbol: "dice"
                color: Theme.secondaryText
                size: 16
            }
        }
    }
    CardHint { text: qsTr("Fixed seed = reproducible results. Empty = random each time.") }
}

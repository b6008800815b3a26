import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The key card: the stored key in the readout and a picker of the 24 names; an unknown key chooses
// no item.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "keyCard"
    title: qsTr("Key")
    systemImage: "music.note"
    CardReadout {
        objectName: "keyReadout"
        text: card.form.parameters.key
        font.pixelSize: Theme.title2PixelSize
        font.weight: Font.DemiBold
    }
    ComboBox {
        objectName: "keyPicker"
        model: card.form.p.keyOptions
        currentIndex: card.form.p.keyIndex(card.form.parameters.key)
        Layout.fillWidth: true
        Accessible.name: qsTr("Musical key")
        Accessible.description: card.form.parameters.key
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Musical key and scale. Major keys sound bright and happy; minor keys sound darker and moody.")
        onActivated: (index) => card.form.p.setKey(card.form.p.keyOptions[index])
    }
    CardHint { text: qsTr("Major = bright/happy, Minor = dark/moody") }
}

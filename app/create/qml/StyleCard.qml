import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The style card: the caption field and the button that has the back end enhance it.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "styleCard"
    title: qsTr("Style / Caption")
    systemImage: "waveform"
    RowLayout {
        spacing: 8
        Layout.fillWidth: true
        TextField {
            objectName: "styleField"
            text: card.form.parameters.style
            placeholderText: qsTr("e.g., Aggressive battle rap with heavy 808s and dark synths")
            font.pixelSize: Theme.bodyPixelSize
            Layout.fillWidth: true
            Accessible.name: qsTr("Style / Caption")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("The main prompt for generation. Be descriptive: include genre, mood, instruments, vocal style, and energy level.")
            onTextEdited: card.form.p.setStyle(text)
        }
        Button {
            id: enhanceButton
            objectName: "enhanceButton"
            enabled: card.form.parameters.style.length > 0 && !card.form.isEnhancingCaption
            implicitWidth: 32 + leftPadding + rightPadding
            Accessible.name: card.form.isEnhancingCaption ? qsTr("Enhancing style description") : qsTr("Enhance style with AI")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Use AI to expand your short description into a detailed prompt")
            onClicked: card.form.enhanceCaption()
            contentItem: Item {
                implicitWidth: 32
                implicitHeight: 28
                BusyIndicator {
                    objectName: "enhanceSpinner"
                    anchors.centerIn: parent
                    running: card.form.isEnhancingCaption
                    visible: card.form.isEnhancingCaption
                    scale: 0.6
                }
                StudioIcon {
                    anchors.centerIn: parent
                    visible: !card.form.isEnhancingCaption
                    symbol: "sparkles"
                    color: "white"
                    size: 16
                }
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: StudioTokens.purple
                opacity: enhanceButton.enabled ? 1 : 0.45
            }
        }
    }
    Text {
        objectName: "styleHint"
        text: card.form.isEnhancingCaption ? qsTr("Enhancing with AI...")
                                      : qsTr("Describe genre, mood, instruments, vocals. More detail = better results.")
        color: card.form.isEnhancingCaption ? StudioTokens.purple : Theme.secondaryText
        font.pixelSize: Theme.captionPixelSize
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

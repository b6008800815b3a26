import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "Parameter Extraction": The Engineer's model. A choice saves the store
// and restarts the back end with it (the page's handler).
ColumnLayout {
    id: section
    objectName: "ParameterExtractionSection"
    required property ParameterExtractionSectionPresenter presenter
    readonly property ParameterExtractionSectionPresenter p: presenter
    Layout.fillWidth: true
    spacing: 10

    RowLayout {
        spacing: 8
        StudioIcon {
            symbol: "wand.and.stars"
            color: "#AF52DE"
            size: 17
            implicitWidth: 17
            implicitHeight: 17
        }
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "Parameter Extraction"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: "The extraction model (\"The Engineer\") analyzes your conversation to identify lyrics, style, BPM, key, and other music parameters before sending them to the ACE-Step generator. A good extraction model means more accurate music from your descriptions."
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    ColumnLayout {
        spacing: 6
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Extraction Model"
            font.pixelSize: 12
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        ComboBox {
            objectName: "extractionMenu"
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Accessible.name: "Extraction Model"
            model: section.p.extractionEntries
            textRole: "label"
            valueRole: "value"
            currentIndex: section.p.extractionIndex
            onActivated: index => {
                section.p.changeExtractionModel(section.p.extractionEntries[index].value)
                currentIndex = Qt.binding(() => section.p.extractionIndex)
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        StudioIcon {
            symbol: "info.circle"
            color: Theme.systemBlue
            size: 11
            implicitWidth: 11
            implicitHeight: 11
            Layout.alignment: Qt.AlignTop
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Defaults to your chat model. A dedicated extraction model (~1-2GB) can improve accuracy and free your chat model for conversation."
            font.pixelSize: 11
            color: StudioTokens.dim
        }
    }
}

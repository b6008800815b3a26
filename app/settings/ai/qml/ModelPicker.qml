pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// A provider's model: its presets in a menu (each with its description as
// help), or free text for a custom endpoint. A stored id that is no preset
// shows no entry and is not written; only a choice writes, through the
// presenter, which unloads a local model that gives way.
ColumnLayout {
    id: picker
    required property LLMSettingsPresenter presenter
    // "primary" or "fallback".
    required property string role
    required property string provider
    required property string selection
    required property bool allowCustom
    readonly property var presets: presenter.presetEntries(provider)
    Layout.fillWidth: true
    spacing: 8

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: "Model"
        font.pixelSize: 12
        font.weight: Font.Medium
        color: StudioTokens.text
    }
    TextField {
        objectName: picker.role + "ModelField"
        visible: picker.allowCustom
        Layout.fillWidth: true
        placeholderText: "Model name"
        Accessible.name: "Model"
        font.family: picker.presenter.fixedFontFamily
        font.pixelSize: Theme.bodyPixelSize
        text: picker.selection
        onTextEdited: {
            if (picker.role === "primary") picker.presenter.primaryModel = text
            else picker.presenter.fallbackModel = text
        }
    }
    ComboBox {
        id: menu
        objectName: picker.role + "ModelMenu"
        visible: !picker.allowCustom
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        Accessible.name: "Model"
        model: picker.presets
        textRole: "displayName"
        currentIndex: picker.presenter.presetIndex(picker.provider, picker.selection)
        onActivated: index => {
            picker.presenter.pickModel(picker.role, picker.presets[index].id)
            currentIndex = Qt.binding(() => picker.presenter.presetIndex(picker.provider,
                                                                         picker.selection))
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: menu.width
            text: entry.modelData.displayName
            highlighted: menu.highlightedIndex === entry.index
            ToolTip.visible: entry.hovered
            ToolTip.delay: 500
            ToolTip.text: entry.modelData.description
        }
    }
    RowLayout {
        objectName: picker.role + "LocalNote"
        visible: picker.provider === "mlx_local"
        Layout.fillWidth: true
        spacing: 4
        StudioIcon {
            symbol: "info.circle"
            color: Theme.systemBlue
            size: 11
            implicitWidth: 11
            implicitHeight: 11
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "Models run locally on your computer. First use may take time to download."
            font.pixelSize: 10
            color: StudioTokens.dim
        }
    }
}

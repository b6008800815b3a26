pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Inspector
import Velkor.Studio.Instruments
import Velkor.Studio.Browser

// The studio's side browser, exactly its width wide: the library's songs,
// the sounds of the sounds folder, the takes and the project's stems, one
// section at a time. The section starts over whenever the view is made.
Rectangle {
    id: pane
    required property var model
    required property real paneWidth
    property string initialSection: "songs"
    property string section: initialSection
    // The sounds panel's presenter; a test may hand in its own.
    property StudioSoundsBrowser sounds: ownSounds
    readonly property var viewModel: model ? model.viewModel : null
    implicitWidth: paneWidth
    color: StudioTokens.panel
    clip: true

    StudioSoundsBrowser {
        id: ownSounds
        viewModel: pane.viewModel
        picker: folderPicker
    }
    StudioSoundPicker { id: folderPicker; objectName: "soundsFolderPicker" }
    StudioSoundPickerDialog { picker: folderPicker }

    Row {
        id: tabs
        x: 8
        y: 8
        spacing: 2
        Repeater {
            model: [["Songs", "songs", "browser.songs"], ["Sounds", "sounds", "browser.sounds"],
                    ["Takes", "takes", "browser.takes"], ["Stems", "stems", "browser.stems"]]
            delegate: ToolButton {
                id: tab
                required property var modelData
                objectName: "section." + tab.modelData[1]
                text: tab.modelData[0]
                checkable: true
                checked: pane.section === tab.modelData[1]
                font.pixelSize: 10
                Accessible.name: tab.modelData[0]
                onClicked: pane.section = tab.modelData[1]
                StudioHelpTip { helpId: tab.modelData[2] }
            }
        }
    }

    Item {
        id: body
        anchors.top: tabs.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 8
        width: parent.width - 16

        Text {
            objectName: "songsEmpty"
            visible: pane.section === "songs"
            width: parent.width
            wrapMode: Text.WordWrap
            text: "The music library is not built yet."
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        StudioSoundsPanel {
            objectName: "soundsPanel"
            visible: pane.section === "sounds"
            anchors.fill: parent
            sounds: pane.sounds
        }
        StudioTakesBrowser {
            objectName: "takesBrowser"
            visible: pane.section === "takes"
            anchors.fill: parent
            model: pane.viewModel
        }
        StudioStemsSection {
            objectName: "stemsSection"
            visible: pane.section === "stems"
            anchors.fill: parent
            viewModel: pane.viewModel
        }
    }
}

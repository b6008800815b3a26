pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Inspector
import Velkor.Studio.Instruments.SoundPicker
import Velkor.Studio.Browser.View

// The studio's side browser, exactly its width wide: the library's songs,
// the sounds of the sounds folder, the takes and the project's stems, one
// section at a time. The picked section and the song search start over
// whenever the view is made or shown again.
Rectangle {
    id: pane
    required property var model
    required property real paneWidth
    property string initialSection: "songs"
    property string section: initialSection
    // The music library (a LibraryStore); none reads as an empty library.
    property QtObject library: null
    // The sounds panel's presenter; a test may hand in its own.
    property StudioSoundsBrowser sounds: ownSounds
    readonly property var viewModel: model ? model.viewModel : null
    implicitWidth: paneWidth
    color: StudioTokens.panel
    clip: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Browser"

    onVisibleChanged: if (!visible) {
        pane.section = pane.initialSection
        songsPresenter.query = ""
    }

    StudioSoundsBrowser {
        id: ownSounds
        viewModel: pane.viewModel
        picker: folderPicker
    }
    StudioSongsBrowser {
        id: songsPresenter
        objectName: "songsBrowser"
        viewModel: pane.viewModel
        library: pane.library
    }
    StudioSoundPicker { id: folderPicker; objectName: "soundsFolderPicker" }
    StudioSoundPickerDialog { picker: folderPicker }

    Column {
        id: top
        x: 8
        y: 8
        width: pane.width - 17
        spacing: 1

        Text {
            text: "BROWSER"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 1
            color: StudioTokens.dim
            bottomPadding: 4
            Accessible.ignored: true
        }
        Repeater {
            model: [["Songs", "songs"], ["Sounds", "sounds"], ["Takes", "takes"], ["Stems", "stems"]]
            delegate: Rectangle {
                id: tab
                required property var modelData
                readonly property bool shown: pane.section === tab.modelData[1]
                objectName: "section." + tab.modelData[1]
                width: top.width
                height: 22
                radius: 4
                color: shown ? StudioTokens.panelHi : (tabHover.hovered
                       ? Qt.rgba(StudioTokens.panelHi.r, StudioTokens.panelHi.g, StudioTokens.panelHi.b, 0.5)
                       : "transparent")
                Accessible.role: Accessible.Button
                Accessible.name: tab.modelData[0] + " browser section"
                Accessible.selectable: true
                Accessible.selected: shown
                Accessible.onPressAction: pane.section = tab.modelData[1]
                Text {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: tab.modelData[0]
                    font.pixelSize: 11
                    color: tab.shown ? StudioTokens.text : StudioTokens.dim
                }
                HoverHandler { id: tabHover }
                TapHandler { onTapped: pane.section = tab.modelData[1] }
                StudioHelpTip { helpId: "browser." + tab.modelData[1] }
            }
        }
    }

    Item {
        id: body
        anchors.top: top.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 8
        width: top.width

        StudioSongsSection {
            objectName: "songsSection"
            visible: pane.section === "songs"
            anchors.fill: parent
            songs: songsPresenter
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

    // The pane's edge against the timeline.
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: StudioTokens.strokeSoft
    }
}

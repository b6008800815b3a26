import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// An empty library, whatever the mode, search or filter: where songs come from.
Control {
    id: empty
    objectName: "emptyLibraryView"

    signal openStudio()
    signal importAudio()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 520)
        spacing: 20

        StudioIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "music.note.house"
            size: 64
            color: empty.palette.placeholderText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Your Library is Empty")
            font.pixelSize: Math.round((empty.font.pixelSize > 0 ? empty.font.pixelSize : 13) * 1.7)
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("Generate your first track in the Studio tab,\nor import audio files to get started.")
            color: empty.palette.placeholderText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "openStudioButton"
                text: qsTr("Open Studio")
                highlighted: true
                icon.source: ""
                onClicked: empty.openStudio()
                contentItem: RowLayout {
                    spacing: 6
                    StudioIcon { symbol: "waveform"; size: 14; color: empty.palette.highlightedText }
                    Label { text: qsTr("Open Studio"); color: empty.palette.highlightedText }
                }
            }
            Button {
                objectName: "importAudioButton"
                text: qsTr("Import Audio")
                onClicked: empty.importAudio()
                contentItem: RowLayout {
                    spacing: 6
                    StudioIcon { symbol: "square.and.arrow.down"; size: 14; color: empty.palette.buttonText }
                    Label { text: qsTr("Import Audio") }
                }
            }
        }
    }
}

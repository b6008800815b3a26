pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The arrangement strip: the song's sections as boxes over the stroke
// pattern, the playhead while the song plays or has moved, and a legend
// button per section. A click on a box or a button selects that section,
// by id; the selection is the strip's own and nothing outside reads it.
ColumnLayout {
    id: strip
    objectName: "interactiveWaveform"

    // {id, label, start, end, mood} per section, in order.
    required property var sections
    required property real currentTime
    required property real duration
    required property bool isPlaying
    // The selected section's id; empty while none is.
    property string selectedSectionId: ""

    spacing: 12

    SectionWaveformGeometry { id: geometry }

    function tint(mood: string): color {
        switch (geometry.sectionColor(mood)) {
        case "purple": return StudioTokens.purple
        case "blue": return Theme.systemBlue
        case "orange": return Theme.systemOrange
        case "green": return Theme.systemGreen
        }
        return Theme.systemGray
    }

    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        StudioIcon {
            symbol: "waveform"
            color: Theme.secondaryText
            size: 15
        }
        Text {
            text: qsTr("Arrangement")
            font.pixelSize: Theme.bodyPixelSize
            font.weight: Font.DemiBold
            color: StudioTokens.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
        Text {
            text: qsTr("Click sections to edit")
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        id: area
        objectName: "waveformArea"
        Layout.fillWidth: true
        Layout.preferredHeight: 120
        radius: 12
        color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.05)
        clip: true

        WaveformPatternItem {
            objectName: "waveformStrokes"
            anchors.fill: parent
            Accessible.ignored: true
        }

        Repeater {
            model: strip.sections
            delegate: Item {
                id: box
                required property var modelData
                readonly property bool isSelected: strip.selectedSectionId === modelData.id
                objectName: "sectionBox_" + modelData.id
                visible: geometry.drawsBoxes(strip.duration)
                x: geometry.boxX(modelData.start, modelData.end, strip.duration, area.width)
                width: geometry.boxWidth(modelData.start, modelData.end, strip.duration, area.width)
                height: area.height
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("%1 section").arg(modelData.label)
                Accessible.description: qsTr("Double-tap to select this section")
                Accessible.onPressAction: strip.selectedSectionId = box.modelData.id

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: strip.tint(box.modelData.mood)
                    opacity: box.isSelected ? 0.7 : 0.4
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.width: 2
                    border.color: box.isSelected ? "white" : "transparent"
                }
                Text {
                    x: 6
                    y: 6
                    width: Math.max(0, box.width - 12)
                    text: box.modelData.label
                    font.pixelSize: Theme.caption2PixelSize
                    font.weight: Font.DemiBold
                    color: "white"
                    elide: Text.ElideRight
                }
                TapHandler {
                    onTapped: (point) => { if (tapCount === 1) strip.selectedSectionId = box.modelData.id }
                }
            }
        }

        Rectangle {
            objectName: "playhead"
            visible: geometry.playheadVisible(strip.currentTime, strip.isPlaying, strip.duration)
            x: geometry.playheadX(strip.currentTime, strip.duration, area.width)
            width: 2
            height: area.height
            color: Theme.systemRed
        }
    }

    RowLayout {
        objectName: "sectionLegend"
        spacing: 8
        Layout.fillWidth: true
        Repeater {
            model: strip.sections
            delegate: Button {
                id: legend
                required property var modelData
                readonly property bool isSelected: strip.selectedSectionId === modelData.id
                objectName: "legendButton_" + modelData.id
                flat: true
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                Accessible.name: qsTr("Select %1 section").arg(modelData.label)
                Accessible.description: isSelected ? qsTr("Selected") : qsTr("Not selected")
                onClicked: strip.selectedSectionId = modelData.id
                contentItem: RowLayout {
                    spacing: 4
                    Rectangle {
                        implicitWidth: 8
                        implicitHeight: 8
                        radius: 4
                        color: strip.tint(legend.modelData.mood)
                    }
                    Text {
                        text: legend.modelData.label
                        font.pixelSize: Theme.captionPixelSize
                        color: StudioTokens.text
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: legend.isSelected
                           ? Qt.rgba(strip.tint(legend.modelData.mood).r, strip.tint(legend.modelData.mood).g,
                                     strip.tint(legend.modelData.mood).b, 0.2)
                           : "transparent"
                }
            }
        }
        Item { Layout.fillWidth: true }
    }
}

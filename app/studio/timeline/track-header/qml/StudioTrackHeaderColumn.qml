pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Theme
import Velkor.Studio.Instruments.SoundPicker
import Velkor.Studio.Timeline.TrackHeader

// The fixed-width strip left of the arrangement: a corner as high as the
// canvas's header band, then one header per row of the arrangement, at the
// rows' heights and moved by the same vertical scroll, so each header
// stands level with its row.
Rectangle {
    id: column

    // The studio view model, or the root presenter that carries it.
    required property QtObject model

    implicitWidth: 150
    width: 150
    color: StudioTokens.panel

    StudioTrackHeaderColumnModel {
        id: rows
        objectName: "headerRows"
        source: column.model
        soundPicker: picker
    }
    StudioSoundPicker { id: picker; objectName: "soundPicker" }
    StudioSoundPickerDialog { picker: picker }

    Rectangle {
        id: corner
        objectName: "corner"
        width: parent.width
        height: 52
        color: StudioTokens.panel
        Accessible.ignored: true
        Text {
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            text: "TRACKS"
            font.pixelSize: 9
            font.bold: true
            font.letterSpacing: 1
            color: StudioTokens.faint
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: StudioTokens.strokeSoft
        }
    }

    Item {
        id: content
        objectName: "headerContent"
        anchors.top: corner.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true

        Item {
            id: stack
            objectName: "headerStack"
            y: -rows.scrollY
            width: content.width

            Repeater {
                model: rows
                delegate: Item {
                    id: slot
                    required property int index
                    required property string kind
                    required property real rowY
                    required property real rowHeight
                    required property string trackId
                    required property var header

                    objectName: "header:" + slot.index
                    y: slot.rowY
                    width: stack.width
                    height: slot.rowHeight

                    // Each kind of header keeps the last header of its own kind, so
                    // a row that turns into another kind never reads a header it
                    // does not understand while it is being replaced.
                    property var trackData: ({})
                    property var takeData: ({})
                    property var laneData: ({})
                    function sortHeader() {
                        if (slot.header.kind === "track")
                            slot.trackData = slot.header
                        else if (slot.header.kind === "takeLane")
                            slot.takeData = slot.header
                        else if (slot.header.kind === "automation")
                            slot.laneData = slot.header
                    }
                    onHeaderChanged: slot.sortHeader()
                    Component.onCompleted: slot.sortHeader()

                    // The one face of the row's kind, made by a repeater of none or one:
                    // this file's delegates are bound to where they are written, and a Loader
                    // cannot make a bound component in this Qt, a repeater can.
                    Repeater {
                        model: slot.header.kind === "track" && slot.trackData.kind === "track" ? 1 : 0
                        StudioTrackHeaderRow {
                            width: slot.width
                            header: slot.trackData
                            trackId: slot.trackId
                            rowHeight: slot.rowHeight
                            columnModel: rows
                        }
                    }
                    Repeater {
                        model: slot.header.kind === "takeLane" && slot.takeData.kind === "takeLane" ? 1 : 0
                        StudioTakeLaneHeader {
                            width: slot.width
                            header: slot.takeData
                            rowHeight: slot.rowHeight
                            onCollapse: rows.toggleTakeLane(slot.trackId)
                        }
                    }
                    Repeater {
                        model: slot.header.kind === "automation" && slot.laneData.kind === "automation"
                               ? 1 : 0
                        StudioAutomationLaneHeader {
                            width: slot.width
                            header: slot.laneData
                            rowHeight: slot.rowHeight
                            onClear: rows.clearLane(slot.trackId, slot.laneData.target)
                            onHide: rows.hideLane(slot.trackId, slot.laneData.target)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        x: column.width - 1
        width: 1
        height: column.height
        color: StudioTokens.strokeSoft
    }
}

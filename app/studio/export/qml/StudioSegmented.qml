pragma ComponentBehavior: Bound

import QtQuick

// A row of equal segments, one selected. The owner holds the selection:
// a press reports the segment's option through `activated`.
Row {
    id: root
    // Each option: {name, label}.
    property var options: []
    property string selection: ""
    // Whether presses change the selection; the row stays pressable.
    property bool choosable: true
    signal activated(string name)

    spacing: 4
    opacity: choosable ? 1 : 0.45

    Repeater {
        model: root.options
        delegate: Rectangle {
            id: seg
            required property var modelData
            required property int index
            readonly property bool selected: modelData.name === root.selection
            objectName: "segment_" + modelData.name
            signal clicked()
            onClicked: if (root.choosable) root.activated(modelData.name)

            width: (root.width - root.spacing * (root.options.length - 1)) / root.options.length
            height: title.implicitHeight + 14
            radius: 6
            color: selected ? ExportTokens.purple : ExportTokens.panelHi
            border.width: 1
            border.color: selected ? ExportTokens.purple : ExportTokens.stroke

            Accessible.role: Accessible.Button
            Accessible.name: modelData.label
            Accessible.selected: selected
            Accessible.onPressAction: seg.clicked()

            Text {
                id: title
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                anchors.topMargin: 7
                anchors.bottomMargin: 7
                text: seg.modelData.label
                color: seg.selected ? "white" : ExportTokens.text
                font.pixelSize: 11
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9  // 80 % of 11, then cut
            }
            MouseArea {
                anchors.fill: parent
                onClicked: seg.clicked()
            }
        }
    }
}

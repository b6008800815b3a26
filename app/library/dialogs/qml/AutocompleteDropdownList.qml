pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Library.Dialogs

// The suggestion field's drop-down: the matching rows on a rounded panel
// with a shadow, at most 200 tall before it scrolls; a row click picks it.
Item {
    id: list
    required property AutocompleteModel autocomplete

    implicitHeight: Math.min(200, rowsColumn.implicitHeight)

    // The shadow, two points down (the software renderer has no blur).
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.2)
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: list.palette.base
    }
    ScrollView {
        id: scroller
        objectName: "autocompleteScroller"
        anchors.fill: parent
        clip: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: rowsColumn.implicitHeight > 200 ? ScrollBar.AlwaysOn
                                                                     : ScrollBar.AsNeeded
        Column {
            id: rowsColumn
            width: scroller.availableWidth
            Repeater {
                model: list.autocomplete.rows
                delegate: Column {
                    id: rowItem
                    required property string modelData
                    required property int index
                    width: rowsColumn.width
                    Button {
                        objectName: "suggestionRow"
                        width: parent.width
                        flat: true
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: false
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 6
                        bottomPadding: 6
                        text: rowItem.modelData
                        background: Item {}
                        contentItem: Label {
                            text: rowItem.modelData
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: list.autocomplete.pick(rowItem.modelData)
                        Accessible.name: rowItem.modelData
                    }
                    Rectangle {
                        visible: rowItem.index < list.autocomplete.rows.length - 1
                        width: parent.width
                        height: 1
                        color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                    }
                }
            }
        }
    }
    // The outline over the rows, on the same rounded rectangle.
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    }
}

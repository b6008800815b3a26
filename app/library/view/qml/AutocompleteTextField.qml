pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation
import Velkor.Library

// A one-line field with the matching suggestions in a drop-down under it.
// The drop-down takes its height in the column, so the control grows while
// it shows; a row click writes the suggestion and lets the focus go.
ColumnLayout {
    id: control
    objectName: "autocompleteTextField"

    required property string placeholder
    required property TextBinding text
    required property list<string> suggestions

    readonly property AutocompleteModel model: autocomplete
    readonly property alias field: field

    spacing: 0

    AutocompleteModel {
        id: autocomplete
        text: control.text
        suggestions: control.suggestions
        onReleaseFocus: field.focus = false
    }

    TextField {
        id: field
        objectName: "autocompleteField"
        Layout.fillWidth: true
        placeholderText: control.placeholder
        text: control.text ? control.text.text : ""
        onTextEdited: if (control.text) control.text.text = text
        onActiveFocusChanged: autocomplete.setFocused(activeFocus)
        Keys.onReturnPressed: autocomplete.returnPressed()
        Keys.onEnterPressed: autocomplete.returnPressed()
        Keys.onEscapePressed: autocomplete.escapePressed()
        Accessible.name: control.placeholder
    }

    Item {
        id: dropdown
        objectName: "autocompleteDropdown"
        visible: autocomplete.dropdownVisible
        z: 1
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(200, rowsColumn.implicitHeight)
        // Room for the shadow under the list.
        Layout.bottomMargin: 2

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
            color: control.palette.base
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
                    model: autocomplete.rows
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
                            onClicked: autocomplete.pick(rowItem.modelData)
                            Accessible.name: rowItem.modelData
                        }
                        Rectangle {
                            visible: rowItem.index < autocomplete.rows.length - 1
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
}

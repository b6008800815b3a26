pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Palette.Commands

// The command palette over the studio while `shown`: a search field over the
// ranked lines, or the question of the command being run. Up, Down, Return
// and Escape are the card's own keys in every stage (the fields pass them
// on); Escape while browsing closes (`dismissed`, and the view model's flag).
FocusScope {
    id: palette
    objectName: "studioCommandPalette"

    property bool shown: false
    property QtObject model: null
    property QtObject pianoRoll: null
    property QtObject routing: null
    signal dismissed()

    readonly property alias presenter: presenter

    visible: shown
    onShownChanged: if (shown) presenter.open()

    StudioCommandPalettePresenter {
        id: presenter
        model: palette.model
        pianoRoll: palette.pianoRoll
        routing: palette.routing
        onDismissed: palette.dismissed()
        onFocusSearchRequested: search.forceActiveFocus()
        onFocusArgumentRequested: answer.forceActiveFocus()
        onFocusPanelRequested: card.forceActiveFocus()
        onQueryChanged: if (search.text !== presenter.query) search.text = presenter.query
        onArgumentTextChanged: if (answer.text !== presenter.argumentText) answer.text = presenter.argumentText
        onHighlightedChanged: list.positionViewAtIndex(presenter.highlighted, ListView.Contain)
    }

    // Presses on the studio behind do not reach it while the palette is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }

    FocusScope {
        id: card
        objectName: "card"
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        y: 60
        width: Math.min(620, parent.width - 32)
        height: column.implicitHeight + 24

        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Down:
                presenter.moveHighlight(1)
                break
            case Qt.Key_Up:
                presenter.moveHighlight(-1)
                break
            case Qt.Key_Return:
            case Qt.Key_Enter:
                presenter.runHighlighted()
                break
            case Qt.Key_Escape:
                presenter.escape()
                break
            default:
                return
            }
            event.accepted = true
        }

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            TextField {
                id: search
                objectName: "search"
                width: parent.width
                focus: true
                enabled: presenter.stage === "browsing"
                placeholderText: "Type a command"
                font.pixelSize: 14
                color: StudioTokens.text
                placeholderTextColor: StudioTokens.faint
                background: Rectangle {
                    radius: 6
                    color: StudioTokens.bg
                    border.width: 1
                    border.color: search.activeFocus ? StudioTokens.cyan : StudioTokens.stroke
                }
                onTextEdited: presenter.query = text
                Accessible.name: "Command search"
                StudioHelpTip { helpId: "palette.search" }
            }

            Text {
                id: complaintText
                objectName: "complaint"
                Accessible.role: Accessible.StaticText
                Accessible.name: complaintText.text
                width: parent.width
                visible: presenter.stage === "browsing" && presenter.hasComplaint
                text: presenter.complaint
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: StudioTokens.warn
            }

            ListView {
                id: list
                objectName: "results"
                width: parent.width
                height: Math.min(contentHeight, 320)
                visible: presenter.stage === "browsing"
                clip: true
                model: presenter.rows
                boundsBehavior: Flickable.StopAtBounds
                // Rows are made when they come into view: a new query resets
                // the list, and a row still being made off screen would be
                // cancelled past its end.
                cacheBuffer: 0
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string lineID
                    required property string title
                    required property string keys
                    required property string reason
                    required property bool blocked
                    required property bool highlighted
                    objectName: "row:" + lineID
                    width: ListView.view.width
                    height: 30
                    radius: 5
                    color: highlighted ? StudioTokens.panelHi : "transparent"

                    Accessible.role: Accessible.ListItem
                    Accessible.name: title
                    Accessible.description: blocked ? reason : "available"

                    Text {
                        id: titleText
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, parent.width * 0.55)
                        elide: Text.ElideRight
                        text: row.title
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: row.blocked ? StudioTokens.faint : StudioTokens.text
                    }
                    Text {
                        anchors.left: titleText.right
                        anchors.leftMargin: 8
                        anchors.right: trailing.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        elide: Text.ElideRight
                        text: row.lineID
                        font.family: "monospace"
                        font.pixelSize: 10
                        color: StudioTokens.faint
                    }
                    Item {
                        id: trailing
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.blocked ? Math.min(reasonText.implicitWidth, row.width * 0.35)
                                           : (row.keys.length > 0 ? keyCap.width : 0)
                        height: parent.height
                        Text {
                            id: reasonText
                            objectName: "reason"
                            visible: row.blocked
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            horizontalAlignment: Text.AlignRight
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: row.reason
                            font.pixelSize: 11
                            color: StudioTokens.dim
                        }
                        Rectangle {
                            id: keyCap
                            visible: !row.blocked && row.keys.length > 0
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: keyText.implicitWidth + 10
                            height: 18
                            radius: 4
                            color: "transparent"
                            border.width: 1
                            border.color: StudioTokens.strokeSoft
                            Text {
                                id: keyText
                                anchors.centerIn: parent
                                text: row.keys
                                font.pixelSize: 10
                                color: StudioTokens.dim
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: presenter.runRow(row.index)
                    }
                }
            }

            Column {
                objectName: "stagePanel"
                width: parent.width
                spacing: 8
                visible: presenter.stage !== "browsing"

                Text {
                    id: promptText
                    objectName: "prompt"
                    // Read by a screen reader as drawn: the question, a refusal, the hint.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: promptText.text
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: presenter.prompt
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                TextField {
                    id: answer
                    objectName: "answer"
                    width: parent.width
                    visible: presenter.stage === "argument"
                    font.family: "monospace"
                    font.pixelSize: 13
                    color: StudioTokens.text
                    background: Rectangle {
                        radius: 6
                        color: StudioTokens.bg
                        border.width: 1
                        border.color: answer.activeFocus ? StudioTokens.cyan : StudioTokens.stroke
                    }
                    onTextEdited: presenter.argumentText = text
                    Accessible.name: "Value"
                    StudioHelpTip { helpId: "palette.argument" }
                }
                Text {
                    id: stageComplaintText
                    objectName: "stageComplaint"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: stageComplaintText.text
                    width: parent.width
                    visible: presenter.hasComplaint
                    text: presenter.complaint
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: StudioTokens.warn
                }
                Text {
                    id: hintText
                    objectName: "hint"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: hintText.text
                    text: "Return to go ahead · Escape to change your mind"
                    font.pixelSize: 11
                    color: StudioTokens.dim
                    StudioHelpTip { helpId: "palette.confirm" }
                }
            }
        }
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: "Command palette"
}

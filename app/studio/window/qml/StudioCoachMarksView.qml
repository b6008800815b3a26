pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Window

// The first-run coach marks: a card at the bottom of the studio with four tips.
// "Next" steps on, "Got it" on the last tip and "Skip" on any tip end them by
// clearing `isPresented`. The card slides up from the bottom edge while it
// fades in, and back down when it ends; without motion when motion is reduced.
Rectangle {
    id: marks
    property bool isPresented: true
    property int step: 0

    readonly property alias presenter: tips
    // True from the press that ends the tips until the card has slid away.
    property bool leaving: false
    readonly property int nextMs: tips.reduceMotion ? 0 : 150
    readonly property int endMs: tips.reduceMotion ? 0 : 200

    StudioCoachMarksPresenter {
        id: tips
        step: marks.step
    }

    function ended() {
        leaving = false
        isPresented = false
    }

    function finish() {
        if (leaving || !isPresented) return
        leaving = true
        leave.restart()
    }

    // Shown while presented and while it slides away.
    visible: isPresented || leave.running
    opacity: 0
    implicitWidth: 420
    implicitHeight: body.implicitHeight + 28
    radius: 12
    color: StudioTokens.panelHi
    border.color: StudioTokens.stroke
    transform: Translate { id: shift; y: 0 }

    Accessible.role: Accessible.Grouping
    Accessible.name: "Studio tips"

    onIsPresentedChanged: {
        if (isPresented) {
            leave.stop()
            leaving = false
            enter.restart()
        }
    }
    Component.onCompleted: if (isPresented) enter.restart()

    ParallelAnimation {
        id: enter
        NumberAnimation {
            target: marks; property: "opacity"; to: 1
            duration: marks.endMs; easing.type: Easing.OutQuad
        }
        NumberAnimation {
            target: shift; property: "y"; from: 24; to: 0
            duration: marks.endMs; easing.type: Easing.OutQuad
        }
    }
    SequentialAnimation {
        id: leave
        ParallelAnimation {
            NumberAnimation {
                target: marks; property: "opacity"; to: 0
                duration: marks.endMs; easing.type: Easing.OutQuad
            }
            NumberAnimation {
                target: shift; property: "y"; to: 24
                duration: marks.endMs; easing.type: Easing.OutQuad
            }
        }
        ScriptAction { script: marks.ended() }
    }

    Column {
        id: body
        x: 14
        y: 14
        width: marks.width - 28
        spacing: 12

        Row {
            spacing: 12
            width: parent.width

            // The badge: the current tip's symbol in a rounded square.
            Rectangle {
                objectName: "coachMarksBadge"
                width: 34
                height: 34
                radius: 8
                color: StudioTokens.panel
                border.color: StudioTokens.strokeSoft
                StudioIcon {
                    objectName: "coachMarksBadgeIcon"
                    anchors.centerIn: parent
                    symbol: tips.systemImage
                    color: StudioTokens.cyan
                    size: 16
                }
            }
            Column {
                spacing: 4
                width: parent.width - 46
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: "Getting around the Studio"
                    font.capitalization: Font.AllUppercase
                    font.pixelSize: 9
                    font.weight: Font.Black
                    font.letterSpacing: 1.2
                    color: StudioTokens.faint
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    id: tipText
                    objectName: "coachMarksText"
                    width: parent.width
                    text: tips.text
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: StudioTokens.text
                    // Each new tip fades in as "Next" moves on.
                    onTextChanged: tipFade.restart()
                    NumberAnimation {
                        id: tipFade
                        target: tipText; property: "opacity"; from: 0.2; to: 1
                        duration: marks.nextMs; easing.type: Easing.OutQuad
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 26

            Row {
                objectName: "coachMarksDots"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Repeater {
                    model: tips.count
                    Rectangle {
                        required property int index
                        objectName: "coachMarksDot" + index
                        readonly property bool coloured: index === tips.current
                        width: 6
                        height: 6
                        radius: 3
                        color: coloured ? StudioTokens.cyan : StudioTokens.faint
                        Behavior on color { ColorAnimation { duration: marks.nextMs; easing.type: Easing.OutQuad } }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Button {
                    id: skip
                    objectName: "coachMarksSkip"
                    text: "Skip"
                    flat: true
                    contentItem: Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: skip.text
                        font.pixelSize: 12
                        color: skip.hovered ? StudioTokens.text : StudioTokens.dim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Item { implicitWidth: 44; implicitHeight: 26 }
                    onClicked: marks.finish()
                }
                Button {
                    id: mainButton
                    objectName: "coachMarksMain"
                    text: tips.mainTitle
                    contentItem: Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        text: mainButton.text
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: StudioTokens.bg
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 26
                        radius: 6
                        color: mainButton.down ? Qt.darker(StudioTokens.cyan, 1.2) : StudioTokens.cyan
                    }
                    onClicked: {
                        const after = tips.stepAfterMain()
                        if (after < 0)
                            marks.finish()
                        else
                            marks.step = after
                    }
                }
            }
        }
    }
}
